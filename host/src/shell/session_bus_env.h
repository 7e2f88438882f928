// Keeps GLib and libdbus from launching a session bus of their own when none can be found.
#pragma once

namespace pellory::shell {

// With no session bus to be found (lib/windows/session_bus.h), points DBUS_SESSION_BUS_ADDRESS at
// an address every bus library refuses at once, for this process and the web engine's processes.
// The single-instance facility then finds no bus and this process runs as a plain instance.
// Returns whether it did so. Call before anything touches the bus (before gtk_init).
bool avoid_bus_autolaunch();

}  // namespace pellory::shell
