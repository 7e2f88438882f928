// MD5 (RFC 1321) of a byte string, as 32 lower-case hex digits. Used only to name files in the
// desktop's thumbnail cache, which is keyed by it; never for anything that needs security.
#pragma once

#include <string>
#include <string_view>

namespace pellory {

std::string md5_hex(std::string_view bytes);

}  // namespace pellory
