// Whether a session bus can be found without starting one. With none, GLib and libdbus would
// launch a private bus (and with it portals and an accessibility bus) for this process alone:
// seconds of start-up, sometimes far more. The program then runs as a plain instance.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pellory {

// An address no bus library starts anything for: both fail at once on it ("unknown transport").
inline constexpr std::string_view kNoSessionBus = "disabled:";

// True when DBUS_SESSION_BUS_ADDRESS is set (not empty) or $XDG_RUNTIME_DIR/bus is a socket:
// the places the libraries look before they fall back to launching a bus. `is_socket` answers
// for a path.
bool session_bus_findable(std::optional<std::string_view> address_env,
                          std::optional<std::string_view> runtime_dir_env,
                          const std::function<bool(const std::string& path)>& is_socket);

}  // namespace pellory
