// Calls of std::function on the default main loop, each owned by the GLib source that runs it
// once and freed with it.
#pragma once

#include <glib.h>

#include <functional>

namespace pellory::shell {

// Runs `fn` on the UI thread: at once when already there, else from the main loop.
void on_ui_thread(std::function<void()> fn);

// Runs `fn` on the UI thread from the main loop, later, whichever thread calls: the image
// service's road back.
void post_to_ui_thread(std::function<void()> fn);

// Runs `fn` once, `ms` milliseconds from now, on the UI thread.
void after_ms(guint ms, std::function<void()> fn);

}  // namespace pellory::shell
