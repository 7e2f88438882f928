// A text as a JSON string literal, for command answers and event payloads.
#pragma once

#include <string>
#include <string_view>

namespace pellory {

std::string json_string(std::string_view text);

}  // namespace pellory
