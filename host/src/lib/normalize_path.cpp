#include "lib/normalize_path.h"

#include "fs/fs.h"
#include "lib/utf8.h"

namespace pellory {

// The page gets JSON text, which must be UTF-8: a folder reached through a link may have a name
// that is not, and then shows U+FFFD in its place, as a name with a lone surrogate does on
// Windows.
std::string normalize_path(const std::string& path) {
  return to_valid_utf8(fs::final_path(path));
}

}  // namespace pellory
