// Splitting a Windows command line into arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellory::fs::win32 {

// `command_line` split by the system's rules (CommandLineToArgvW), each argument as UTF-8 with
// unpaired surrogates as U+FFFD. Empty when the system cannot split it.
std::vector<std::string> split_command_line(std::wstring_view command_line);

}  // namespace pellory::fs::win32
