// The one form of a system error in the program's texts: "<message> (os error N)", after
// "<context>: " when the error is about something (a path, say). Each caller brings the
// message its own system gives for the code.
#pragma once

#include <string>
#include <string_view>

namespace pellory {

inline std::string os_error_text(std::string_view message, int code) {
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

inline std::string os_error_text(std::string_view context, std::string_view message, int code) {
  return std::string(context) + ": " + os_error_text(message, code);
}

}  // namespace pellory
