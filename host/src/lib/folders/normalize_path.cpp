#include "lib/folders/normalize_path.h"

#include "fs/fs.h"
#include "lib/base/utf8.h"

namespace pellory {

namespace {

bool is_absolute(const std::string& path) {
  if (path.empty()) return false;
  if (path.front() == '/' || path.front() == '\\') return true;
  const char c = path.front();
  return path.size() >= 3 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

}  // namespace

// The page gets JSON text, which must be UTF-8. A folder reached through a link may have a final
// path that is not: then the path as given, through the link, which still names the same file and
// lists the same folder. Only when that is not UTF-8 either (or not absolute) does the page get
// U+FFFD in place of the bad bytes, as a name with a lone surrogate does on Windows.
std::string normalize_path(const std::string& path) {
  std::string final = fs::final_path(path);
  if (valid_utf8(final)) return final;
  if (is_absolute(path) && valid_utf8(path)) return path;
  return to_valid_utf8(final);
}

}  // namespace pellory
