/*
 * Answers with the window's pending path, taken out of Pending and quoted as JSON.
 */
#include "lib/app/startup_file.h"

#include "lib/base/json_string.h"

namespace pellory {

std::string startup_file(Pending& pending, std::string_view label) {
  std::optional<std::string> path = pending.take(label);
  return path ? json_string(*path) : std::string("null");
}

}  // namespace pellory
