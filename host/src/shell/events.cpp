#include "shell/events.h"

#include <string>

#include "shell/web_view_hooks.h"

namespace pellory::shell {

void subscribe(PageChannel& channel, const std::string& event) {
  ++channel.subscriptions[event];
}

void unsubscribe(PageChannel& channel, std::string_view event) {
  auto it = channel.subscriptions.find(event);
  if (it != channel.subscriptions.end() && --it->second <= 0) channel.subscriptions.erase(it);
}

void clear_subscriptions(PageChannel& channel) {
  channel.subscriptions.clear();
}

bool subscribed(const PageChannel& channel, std::string_view event) {
  return channel.subscriptions.contains(event);
}

Result<void> deliver_event(WebKitWebView* view, std::string_view name,
                           std::string_view json_payload) {
  PageChannel* channel = channel_of(view);
  if (channel == nullptr) return Error{"the window's page has no channel"};
  if (!subscribed(*channel, name)) return {};
  if (!g_utf8_validate(json_payload.data(), static_cast<gssize>(json_payload.size()), nullptr) ||
      !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    return Error{"an event must be UTF-8 text"};
  }
  // The payload goes as a string argument, so it needs no escaping into script source; the
  // page parses it.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "event",
                        g_variant_new_take_string(g_strndup(name.data(), name.size())));
  g_variant_builder_add(
      &args, "{sv}", "payload",
      g_variant_new_take_string(g_strndup(json_payload.data(), json_payload.size())));
  webkit_web_view_call_async_javascript_function(view, "pelloryDeliver(event, payload);", -1,
                                                 g_variant_builder_end(&args), kChannelWorld,
                                                 nullptr, nullptr, nullptr, nullptr);
  return {};
}

}  // namespace pellory::shell
