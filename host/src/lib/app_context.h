// Everything the shell needs to know about the application, built once at start-up: identity,
// the main window, the page's resources and security policy, and the permission set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/page_resources.h"
#include "lib/window_ops.h"

namespace pellory {

// Which windows' pages may call the shell's services. A pattern is an exact label or a prefix
// followed by "*". Pages must also come from `page_origin`; the channel checks both.
struct PermissionSet {
  std::vector<std::string> windows;
  std::string page_origin;

  bool grants_window(std::string_view label) const;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig main_window;
  std::string csp;
  PageResources page;
  PermissionSet permissions;
};

}  // namespace pellory
