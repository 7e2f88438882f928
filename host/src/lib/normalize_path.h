// The text form in which the page sees a path: its final path, or the path itself.
#pragma once

#include <string>

namespace pellory {

// The final path of `path` (absolute, links resolved); `path` unchanged when it cannot be had.
// Never fails: it only feeds the page.
std::string normalize_path(const std::string& path);

}  // namespace pellory
