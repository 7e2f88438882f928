// The page-host channel of one web view: the page interface injected into its top frame, the
// message handler in the channel's own script world, the permission check on every call, and
// the page's event subscriptions. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "lib/channel/shell_services.h"
#include "lib/windows/held_events.h"
#include "shell/drag_state.h"
#include "shell/gobject_ptr.h"
#include "shell/shell_context.h"

namespace pellory::shell {

// The script world that alone holds the message handler; page scripts never run in it.
inline constexpr const char* kChannelWorld = "pellory-channel";
// The event name that carries the web view's drag-and-drop events to the page.
inline constexpr std::string_view kDragDropEvent = "pellory://drag-drop";

// One answer owed to the page: fulfilled with JSON text or rejected with one text, once.
class Reply {
 public:
  Reply(WebKitScriptMessageReply* reply, JSCContext* context);
  ~Reply();
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void json(std::string_view text);
  void error(std::string_view text);
  // Either of the two above, from a command's result.
  void settle(const Result<std::string>& answer);

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
  bool done_ = false;
};

struct PageChannel {
  ShellContext* shell = nullptr;
  WebKitWebView* view = nullptr;  // owns this channel
  std::string label;
  GObjectPtr<WebKitUserContentManager> content;
  gulong message_handler = 0;
  // Event name -> how many listeners the current page registered for it.
  std::map<std::string, int, std::less<>> subscriptions;
  // Host events sent before the page listened for them (events.h).
  HeldEvents held;
  // Replies of window.setFullscreen waiting for the window to reach their state.
  FullscreenWaits fullscreen;
  bool watching_window_state = false;
  DragState drag;

  ~PageChannel();
};

// For each new web view, before its page loads: the page interface and the handlers behind it
// for the window `label`. `content` is the view's own user content manager.
void install_page_services(WebKitWebView* view, WebKitUserContentManager* content,
                           const std::string& label, ShellContext& shell);

// The channel of a web view made by install_page_services; null for any other view.
PageChannel* channel_of(WebKitWebView* view);

}  // namespace pellory::shell
