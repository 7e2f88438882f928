// One viewer window: a GTK window holding one web view that shows a page of the page scheme.
#pragma once

#include <gtk/gtk.h>

#include "lib/base/result.h"
#include "lib/windows/window_ops.h"
#include "shell/shell_context.h"

namespace pellory::shell {

// Makes, shows and registers the window `config.label` of `app`; it leaves the registry when
// it is destroyed. Fails when a window with that label is open.
Result<ShellWindow*> create_window(ShellContext& shell, GtkApplication* app,
                                   const WindowConfig& config);

// The two halves of create_window, for the start-up window, which shows the host's picture
// before its web view exists: the window alone, not shown yet but already open under its label
// (events sent to it wait for the view, input waits for the page); then its web view, shown.
// fill_window fails when `window` is not that open window or has its view already, or there is
// no web context yet.
GtkWindow* make_bare_window(ShellContext& shell, GtkApplication* app, const WindowConfig& config);
Result<ShellWindow*> fill_window(ShellContext& shell, GtkWindow* window,
                                 const WindowConfig& config);

}  // namespace pellory::shell
