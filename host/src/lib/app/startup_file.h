// The page command "startup_file": the calling window's pending path, handed over once.
#pragma once

#include <string>
#include <string_view>

#include "lib/windows/pending.h"

namespace pellory {

// JSON text of the answer: the path as a JSON string, or "null" when the window has no entry.
// Takes the entry, so a second call for the same label answers "null".
std::string startup_file(Pending& pending, std::string_view label);

}  // namespace pellory
