// The Windows argument list: the process's command line, split the way the system splits it.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "fs/args.h"
#include "fs/win32_args.h"
#include "fs/win32_handle.h"
#include "fs/win32_text.h"

namespace pellory::fs::win32 {

std::vector<std::string> split_command_line(std::wstring_view command_line) {
  const std::wstring text(command_line);  // the system wants it NUL-terminated
  int count = 0;
  LocalPtr<LPWSTR*> argv(CommandLineToArgvW(text.c_str(), &count));
  std::vector<std::string> out;
  if (!argv) return out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(to_utf8(argv.get()[i]).text);
  return out;
}

}  // namespace pellory::fs::win32

namespace pellory::fs {

std::vector<std::string> process_arguments() {
  return win32::split_command_line(GetCommandLineW());
}

}  // namespace pellory::fs
