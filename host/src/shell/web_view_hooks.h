// The seam between the window code (window.cpp, app.cpp) and the page services that live in
// the channel's files: the page-interface script and its message handlers, events to one page,
// the file dialog, drag-and-drop and the local-file scheme. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "lib/result.h"
#include "shell/shell_context.h"

namespace pellory::shell {

// Once, before the first web view exists: schemes other than the page scheme (local files).
void register_schemes(WebKitWebContext* web_context, ShellContext& shell);

// For each new web view, before its page loads: the page interface and the handlers behind it
// for the window `label`. `content` is the view's own user content manager.
void install_page_services(WebKitWebView* view, WebKitUserContentManager* content,
                           const std::string& label, ShellContext& shell);

// Sends the event `name` with a JSON payload to the page of one web view. The page's handlers
// for that name receive { payload }; a page without one drops it.
Result<void> deliver_event(WebKitWebView* view, std::string_view name,
                           std::string_view json_payload);

}  // namespace pellory::shell
