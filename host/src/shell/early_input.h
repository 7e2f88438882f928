// A window keeps the input it gets before its page is ready (see lib/windows/input_hold.h) and
// hands it to its web view, in order, once the page says so. UI thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace pellory::shell {

// From now on `window` keeps its keys, buttons, wheel, motion and touches, until input_ready.
// If that never comes (a page that fails early), it lets them go to the view after a while.
void hold_input(GtkWindow* window);

// `first` sees the first key press `window` keeps, when nothing but pointer motion was kept
// before it: the one input whose meaning does not hang on what the page did with earlier ones.
// The key is kept all the same. Called before the key's own handling returns.
void on_first_held_key(GtkWindow* window, std::function<void(const GdkEventKey&)> first);

// The same for the view just put in `window`, which gets the pointer input on it first.
void hold_view_input(GtkWidget* window, GtkWidget* view);

// The page in `view`, inside `window`, is ready: what was kept goes to it, in the order it
// came, and input reaches it directly from then on.
void input_ready(GtkWidget* window, WebKitWebView* view);

// The page is loading again (its process ended): hold until it says it is ready once more.
void hold_input_again(GtkWidget* window);

}  // namespace pellory::shell
