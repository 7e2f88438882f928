// Events from the host to one page: the page's subscriptions, counted per event name, and the
// delivery. The host's own events (a later launch's file) wait for a page that has not
// subscribed yet, since a new window's page subscribes seconds after the window exists; the
// web view's drag-and-drop events are dropped instead, as they are stale a moment later.
#pragma once

#include <string>
#include <string_view>

#include "shell/channel.h"

namespace pellory::shell {

// Sends the event `name` with a JSON payload to the page of one web view. The page's handlers
// for that name receive { payload }; a page without one drops it.
Result<void> deliver_event(WebKitWebView* view, std::string_view name,
                           std::string_view json_payload);

void subscribe(PageChannel& channel, const std::string& event);
void unsubscribe(PageChannel& channel, std::string_view event);
void clear_subscriptions(PageChannel& channel);
bool subscribed(const PageChannel& channel, std::string_view event);

// A host event for the page of `view`: delivered at once when the page listens for it, else
// held until it does (until the bound of HeldEvents, beyond which it fails).
Result<void> send_or_hold(WebKitWebView* view, std::string_view name,
                          std::string_view json_payload);
// The page has just subscribed to `event`: the events held for it go out, in order.
void release_held(PageChannel& channel, std::string_view event);
// The window of `channel` goes away: what it still holds goes to another window, chosen as for
// a later launch, once the current main-loop turn is over.
void rehome_held(PageChannel& channel);

}  // namespace pellory::shell
