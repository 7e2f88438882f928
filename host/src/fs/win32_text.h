// UTF-16 (the Win32 API's text) to and from UTF-8 (the host's text). Plain code, no API calls:
// the conversion rules are ours, not those of whichever system version runs the program.
#pragma once

#include <string>
#include <string_view>

namespace pellory::fs::win32 {

struct Utf8 {
  std::string text;
  bool valid = true;  // false when an unpaired surrogate was replaced
};

// Unpaired surrogates become U+FFFD; `valid` tells whether any did.
Utf8 to_utf8(std::wstring_view utf16);

// Ill-formed UTF-8 sequences become U+FFFD (one per maximal bad subpart).
std::wstring to_utf16(std::string_view utf8);

}  // namespace pellory::fs::win32
