// One viewer window: a GTK window holding one web view that shows a page of the page scheme.
#pragma once

#include <gtk/gtk.h>

#include "lib/result.h"
#include "lib/window_ops.h"
#include "shell/shell_context.h"

namespace pellory::shell {

// When the window's web view starts loading its page: at once, or when load_page() says so.
enum class PageLoad { Now, Later };

// Makes, shows and registers the window `config.label` of `app`; it leaves the registry when
// it is destroyed. Fails when a window with that label is open.
Result<ShellWindow*> create_window(ShellContext& shell, GtkApplication* app,
                                   const WindowConfig& config, PageLoad load = PageLoad::Now);

// Starts loading the page of a window made with PageLoad::Later; nothing after the first call.
void load_page(WebKitWebView* view);

}  // namespace pellory::shell
