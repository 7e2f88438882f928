#include "lib/folders/is_image.h"

#include <algorithm>
#include <string>

#include "lib/base/utf8.h"

namespace pellory {
namespace {

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The last component of `path`; trailing separators and "." components do not count.
std::string_view last_component(std::string_view path) {
  for (;;) {
    while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
    std::size_t start = path.size();
    while (start > 0 && !is_separator(path[start - 1])) --start;
    std::string_view name = path.substr(start);
    if (name != "." || start == 0) return name;
    path = path.substr(0, start);
  }
}

}  // namespace

bool is_image(std::string_view path) {
  const std::string_view name = last_component(path);
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;  // ".png" is a name, not a type
  const std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 4 || !valid_utf8(ext)) return false;
  std::string lower(ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // ASCII only, on purpose
  }
  return std::find(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end(), lower) !=
         IMAGE_EXTENSIONS.end();
}

}  // namespace pellory
