// UTF-8 checks and repair for names and paths, which the system hands over as bytes.
#pragma once

#include <string>
#include <string_view>

namespace pellory {

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool valid_utf8(std::string_view text);

// `text` with every ill-formed UTF-8 sequence (each maximal part of one) replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

}  // namespace pellory
