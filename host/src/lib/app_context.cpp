/*
 * Matches a window label against the permission patterns until one fits; an empty list grants
 * nothing.
 */
#include "lib/app_context.h"

namespace pellory {

bool PermissionSet::grants_window(std::string_view label) const {
  for (const std::string& pattern : windows) {
    if (!pattern.empty() && pattern.back() == '*') {
      // "view-*" grants "view-2" and also "view-"; a lone "*" grants every label.
      if (label.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1))) return true;
    } else if (label == pattern) {
      return true;
    }
  }
  return false;
}

}  // namespace pellory
