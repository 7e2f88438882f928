// The page-host channel of one web view: the page interface injected into its top frame, the
// message handler in the channel's own script world, the permission check on every call, and
// the page's event subscriptions. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/held_events.h"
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

// The drag-and-drop state of one web view (dnd.cpp).
struct DragState {
  bool inside = false;     // files are over the view (enter was seen)
  bool dropping = false;   // a drop waits for its data
  int requests = 0;        // our own data requests still unanswered
  int x = 0, y = 0;        // last pointer position, logical pixels
  guint leave_source = 0;  // pending "leave", cancelled when a drop follows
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
  // Replies of setFullscreen waiting for the window to reach their state.
  std::vector<std::function<bool(bool fullscreen)>> fullscreen_waiters;
  bool watching_window_state = false;
  DragState drag;

  ~PageChannel();
};

// The channel of a web view made by install_page_services; null for any other view.
PageChannel* channel_of(WebKitWebView* view);

}  // namespace pellory::shell
