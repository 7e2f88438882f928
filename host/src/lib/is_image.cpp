/*
 * Decides by name alone whether a path counts as an image, and checks text for well-formed UTF-8.
 * A path is first reduced to its last real component, then to the text after that component's last
 * dot, which is lower-cased and looked up in IMAGE_EXTENSIONS. Nothing here touches the file
 * system, so a folder named like a picture passes too.
 */
#include "lib/is_image.h"

#include <algorithm>
#include <string>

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
    // "a/b.png/./" loses its last slash, yields ".", is cut back to "a/b.png/" and gives "b.png"
    // on the next round. A bare "." has nothing before it and is returned as it is.
    if (name != "." || start == 0) return name;
    path = path.substr(0, start);
  }
}

}  // namespace

bool valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // UTF-16 surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is ill-formed; this check also keeps the reads
    // below within bounds.
    if (n - i < len) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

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
