// The permission set: which windows' pages may call the shell's services, from which origin,
// and which services are offered at all (those of the service table, nothing else).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/base/result.h"

namespace pellory {

// Which windows' pages may call the shell's services. A pattern is an exact label or a prefix
// followed by "*". Pages must also come from `page_origin`; the channel checks both.
struct PermissionSet {
  std::vector<std::string> windows;
  std::string page_origin;

  bool grants_window(std::string_view label) const;
};

// Shell services carry dotted names ("window.setTitle"); host commands never do.
bool is_service_name(std::string_view name);

// Whether `uri` is a page served from `origin` ("pellory://app"): the origin and a "/".
bool page_from(std::string_view uri, std::string_view origin);

// Checks one service call: granted to this window's label, for a page of the program's own
// origin, and offered at all (in shell_services()). Fails with the channel's refusal text.
Result<void> permit_service(const PermissionSet& permissions, std::string_view label,
                            std::string_view page_uri, std::string_view service);

std::string not_allowed_text(std::string_view service);

}  // namespace pellory
