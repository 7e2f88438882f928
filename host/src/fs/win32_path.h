// Windows path texts: lexical decomposition, and the form in which paths reach the Win32 API.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellory::fs::win32 {

// Both separators are accepted, as the Win32 API accepts them.
inline bool is_separator(char32_t c) {
  return c == '\\' || c == '/';
}

// Length of the part of `path` that no parent can take away: a drive ("C:"), a share
// ("\\server\share"), a device or an extended-length prefix, with the root separator after it.
std::size_t root_length(std::string_view path);

// True for a path that names a place without a working folder: "C:\...", "\\server\...".
bool is_absolute(std::string_view path);

// The classic limit of Win32 paths (MAX_PATH, counting the terminating NUL).
inline constexpr std::size_t kClassicLimit = 260;

// `full` (an absolute path as GetFullPathNameW gives it) with the extended-length prefix:
// "\\?\" before a drive path, "\\?\UNC\" in place of a share path's two leading backslashes.
// Paths already in the device or extended namespace are left alone.
std::wstring with_extended_prefix(std::wstring_view full);

// A final name from GetFinalPathNameByHandleW in the form the page sees: "\\?\C:\x" -> "C:\x",
// and "\\?\UNC\server\share\x" -> "\\server\share\x", a path the page can send back.
std::wstring without_extended_prefix(std::wstring_view final_name);

// `path` as handed to the Win32 API: NUL-terminated UTF-16; made absolute with
// GetFullPathNameW and given the extended-length prefix when relative or too long for the
// classic limit, so that deep folders can be reached. Unchanged when it cannot be made absolute.
std::wstring api_path(std::string_view path);

}  // namespace pellory::fs::win32
