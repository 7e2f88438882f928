// The application's fixed configuration: identity, the main window and the page's security
// policy. There is no configuration file: everything here is compiled in.
#pragma once

#include <string_view>

#include "lib/window_ops.h"

namespace pellory::config {

inline constexpr std::string_view kProductName = "Pellory Image Viewer";
inline constexpr std::string_view kExecutableName = "PelloryImageViewer";
inline constexpr std::string_view kVersion = "0.4.0";
// Names the per-user data folder and the single-instance bus name.
inline constexpr std::string_view kIdentifier = "app.pellory.imageviewer";

// The page scheme serving the embedded resources, and the local-file scheme for images.
inline constexpr std::string_view kPageScheme = "pellory";
inline constexpr std::string_view kPageOrigin = "pellory://app";
inline constexpr std::string_view kLocalFileScheme = "pellory-file";

// Colour of the window and of the web view before the page paints: the page's own background.
struct Rgb {
  unsigned char r, g, b;
};
inline constexpr Rgb kBackground = {0x16, 0x16, 0x1A};

// Every page may load what its own origin serves; images also from local files, blob: and
// data:; styles may be inline; scripts only from the page's origin.
std::string_view content_security_policy();

// The one window made from the configuration when the event loop starts.
WindowConfig main_window();

}  // namespace pellory::config
