// Everything the shell needs to know about the application, built once at start-up: identity,
// the main window, the page's resources and security policy, and the permission set.
#pragma once

#include <string>

#include "lib/app/page_resources.h"
#include "lib/channel/permissions.h"
#include "lib/windows/window_ops.h"

namespace pellory {

struct Rgb {
  unsigned char r, g, b;
};

// The shell learns the configuration from here alone.
struct AppContext {
  std::string version;
  std::string identifier;
  WindowConfig main_window;
  // The scheme of the page's origin (permissions.page_origin), served from `page`.
  std::string page_scheme;
  // Colour of the window and of the web view before the page paints.
  Rgb background = {0, 0, 0};
  std::string csp;
  PageResources page;
  PermissionSet permissions;
};

}  // namespace pellory
