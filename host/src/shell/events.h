// Events from the host to one page: the page's subscriptions, counted per event name, and the
// delivery (deliver_event of web_view_hooks.h). An event nobody in the page listens to is dropped.
#pragma once

#include <string>
#include <string_view>

#include "shell/channel.h"

namespace pellory::shell {

void subscribe(PageChannel& channel, const std::string& event);
void unsubscribe(PageChannel& channel, std::string_view event);
void clear_subscriptions(PageChannel& channel);
bool subscribed(const PageChannel& channel, std::string_view event);

}  // namespace pellory::shell
