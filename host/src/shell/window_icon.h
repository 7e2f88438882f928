// The default icon of every window: the 32 x 32 application icon, kept in the executable as raw
// RGBA pixels (generated at build time from host/icons/32x32.png).
#pragma once

#include <span>

namespace pellory::shell {

inline constexpr int kWindowIconSize = 32;

// 32 * 32 * 4 bytes, rows top to bottom, not premultiplied.
std::span<const unsigned char> window_icon_rgba();

void install_default_window_icon();

}  // namespace pellory::shell
