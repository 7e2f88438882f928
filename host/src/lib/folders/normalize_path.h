// The text form in which the page sees a path: its final path, or the path itself.
#pragma once

#include <string>

namespace pellory {

// The final path of `path` (absolute, links resolved); `path` unchanged when it cannot be had.
// A final path that is not UTF-8 (a folder so named, reached through a link whose name is UTF-8)
// gives the absolute path as given when that is UTF-8, so the page can still open what it names.
// Never fails, and always UTF-8: it only feeds the page.
std::string normalize_path(const std::string& path);

}  // namespace pellory
