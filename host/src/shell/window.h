// One viewer window: a GTK window holding one web view that shows a page of the page scheme.
#pragma once

#include <gtk/gtk.h>

#include "lib/result.h"
#include "lib/window_ops.h"
#include "shell/shell_context.h"

namespace pellory::shell {

// Makes, shows and registers the window `config.label` of `app`; it leaves the registry when
// it is destroyed. Fails when a window with that label is open.
Result<ShellWindow*> create_window(ShellContext& shell, GtkApplication* app,
                                   const WindowConfig& config);

}  // namespace pellory::shell
