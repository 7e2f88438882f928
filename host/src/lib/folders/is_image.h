// The image filter shared by the folder listing and the command-line hand-off.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pellory {

// The images the viewer opens: lower-case extension and the media type the local-file scheme
// answers for it. The Open dialog offers the same extensions, in this order.
struct ImageType {
  std::string_view extension;
  std::string_view media_type;
};
inline constexpr std::array<ImageType, 10> kImageTypes = {{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jfif", "image/jpeg"},
    {"png", "image/png"},
    {"webp", "image/webp"},
    {"gif", "image/gif"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
}};

// The extensions of kImageTypes alone.
inline constexpr std::array<std::string_view, kImageTypes.size()> IMAGE_EXTENSIONS = [] {
  std::array<std::string_view, kImageTypes.size()> out{};
  for (std::size_t i = 0; i < kImageTypes.size(); ++i) out[i] = kImageTypes[i].extension;
  return out;
}();

// True when the extension of the path's last component, lower-cased for ASCII letters only, is
// one of IMAGE_EXTENSIONS. ".png" and ".." have no extension; "x." has an empty one.
bool is_image(std::string_view path);

}  // namespace pellory
