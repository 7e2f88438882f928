/*
 * Lets session_bus_findable judge the environment and the file system, and overwrites the bus
 * address only when it finds none.
 */
#include "shell/session_bus_env.h"

#include <glib.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "lib/windows/session_bus.h"

namespace pellory::shell {

namespace {

// Unset gives nullopt, empty an empty view; the view borrows the environment's memory, so use it
// before g_setenv.
std::optional<std::string_view> env(const char* name) {
  const char* value = g_getenv(name);
  return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
}

bool is_socket(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool avoid_bus_autolaunch() {
  if (session_bus_findable(env("DBUS_SESSION_BUS_ADDRESS"), env("XDG_RUNTIME_DIR"), is_socket)) {
    return false;
  }
  g_setenv("DBUS_SESSION_BUS_ADDRESS", std::string(kNoSessionBus).c_str(), TRUE);
  return true;
}

}  // namespace pellory::shell
