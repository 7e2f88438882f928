// The image filter shared by the folder listing and the command-line hand-off.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pellory {

// Lower-case extensions the viewer opens; the Open dialog offers the same, in this order.
inline constexpr std::array<std::string_view, 10> IMAGE_EXTENSIONS = {
    "jpg", "jpeg", "jfif", "png", "webp", "gif", "avif", "bmp", "svg", "ico"};

// True when the extension of the path's last component, lower-cased for ASCII letters only, is
// one of IMAGE_EXTENSIONS. ".png" and ".." have no extension; "x." has an empty one.
bool is_image(std::string_view path);

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool valid_utf8(std::string_view text);

// `text` with every ill-formed UTF-8 sequence (each maximal part of one) replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

}  // namespace pellory
