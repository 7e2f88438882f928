// The application's fixed configuration: identity, the main window and the page's security
// policy. There is no configuration file: everything here is compiled in.
#pragma once

#include <string_view>

#include "lib/app/app_context.h"
#include "lib/windows/window_ops.h"

namespace pellory::config {

inline constexpr std::string_view kProductName = "Pellory Image Viewer";
// The build's project() version, the program's only one (package.json and the metainfo are
// checked against it).
std::string_view version();
// Names the per-user data folder and the single-instance bus name.
inline constexpr std::string_view kIdentifier = "app.pellory.imageviewer";

// The page scheme serving the embedded resources (the local-file scheme is file_url.h's).
inline constexpr std::string_view kPageScheme = "pellory";
inline constexpr std::string_view kPageOrigin = "pellory://app";

// Colour of the window and of the web view before the page paints: the page's own background.
inline constexpr Rgb kBackground = {0x16, 0x16, 0x1A};

// Every page may load what its own origin serves; images also from local files, blob: and
// data:; styles may be inline; scripts only from the page's origin.
std::string_view content_security_policy();

// The one window made from the configuration when the event loop starts.
WindowConfig main_window();

}  // namespace pellory::config
