// System error texts on Windows: the system's own message and the code.
#include <windows.h>

#include <iterator>
#include <string>

#include "fs/fs.h"
#include "fs/win32_text.h"
#include "lib/base/os_error.h"

namespace pellory::fs {

std::string error_text(int code) {
  wchar_t buffer[2048];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, buffer,
                                 static_cast<DWORD>(std::size(buffer)), nullptr);
  if (n == 0) {
    const DWORD why = GetLastError();
    return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
           std::to_string(why) + ")";
  }
  // System messages end in a line break, which has no place inside the page's one-line text.
  std::wstring_view message(buffer, n);
  while (!message.empty() && (message.back() == L' ' || message.back() == L'\t' ||
                              message.back() == L'\r' || message.back() == L'\n')) {
    message.remove_suffix(1);
  }
  return os_error_text(win32::to_utf8(message).text, code);
}

}  // namespace pellory::fs
