#include "lib/channel/permissions.h"

#include "lib/channel/shell_services.h"

namespace pellory {

bool PermissionSet::grants_window(std::string_view label) const {
  for (const std::string& pattern : windows) {
    if (!pattern.empty() && pattern.back() == '*') {
      if (label.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1))) return true;
    } else if (label == pattern) {
      return true;
    }
  }
  return false;
}

bool is_service_name(std::string_view name) {
  return name.find('.') != std::string_view::npos;
}

bool page_from(std::string_view uri, std::string_view origin) {
  return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

Result<void> permit_service(const PermissionSet& permissions, std::string_view label,
                            std::string_view page_uri, std::string_view service) {
  // Only what the page calls is offered; window size, position, focus, new windows and web
  // views, and every other dialog stay refused.
  if (!permissions.grants_window(label) || !page_from(page_uri, permissions.page_origin) ||
      !shell_services().has(service)) {
    return Error{not_allowed_text(service)};
  }
  return {};
}

std::string not_allowed_text(std::string_view service) {
  return "not allowed: " + std::string(service);
}

}  // namespace pellory
