/*
 * Counts a page's subscriptions by event name and passes events to its script. An event nobody has
 * subscribed to waits in the channel's held list when it came through send_or_hold, and is dropped
 * when it came straight to deliver_event. Held events go out through release_held after a
 * subscription, or through rehome_held to another window.
 */
#include "shell/events.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/windows/hand_off.h"

namespace pellory::shell {

void subscribe(PageChannel& channel, const std::string& event) {
  ++channel.subscriptions[event];
}

void unsubscribe(PageChannel& channel, std::string_view event) {
  auto it = channel.subscriptions.find(event);
  // subscribed() only asks whether the name is present, so the entry must go with the last
  // subscription. After two subscribes, one unsubscribe leaves 1 and the page still listens.
  if (it != channel.subscriptions.end() && --it->second <= 0) channel.subscriptions.erase(it);
}

void clear_subscriptions(PageChannel& channel) {
  channel.subscriptions.clear();
}

bool subscribed(const PageChannel& channel, std::string_view event) {
  return channel.subscriptions.contains(event);
}

Result<void> send_or_hold(WebKitWebView* view, std::string_view name,
                          std::string_view json_payload) {
  PageChannel* channel = channel_of(view);
  if (channel == nullptr) return Error{"the window's page has no channel"};
  if (subscribed(*channel, name)) return deliver_event(view, name, json_payload);
  if (!channel->held.hold(std::string(name), std::string(json_payload))) {
    return Error{"the window's page holds too many events it has not listened for"};
  }
  return {};
}

// Call this after subscribe: deliver_event quietly drops an event whose name has no count yet.
void release_held(PageChannel& channel, std::string_view event) {
  // The page's handler stands before it asks to subscribe, so these reach it.
  for (const HeldEvent& e : channel.held.take(event)) {
    (void)deliver_event(channel.view, e.name, e.json_payload);
  }
}

namespace {

// Holds the events apart from the channel, which the idle callback therefore never touches.
struct Rehoming {
  ShellContext* shell;
  std::vector<HeldEvent> events;
};

}  // namespace

void rehome_held(PageChannel& channel) {
  if (channel.held.size() == 0 || channel.shell == nullptr) return;
  auto job = std::make_unique<Rehoming>(Rehoming{channel.shell, channel.held.take_all()});
  // Later: the closing window is still being taken apart now.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto& r = *static_cast<Rehoming*>(data);
        // With no handle, or no window to go to, the events are freed with the job.
        if (r.shell->handle == nullptr) return G_SOURCE_REMOVE;
        WindowOps& ops = r.shell->handle->windows();
        if (std::optional<std::string> to = target_window(ops)) {
          for (const HeldEvent& e : r.events) (void)ops.emit_to(*to, e.name, e.json_payload);
        }
        return G_SOURCE_REMOVE;
      },
      job.release(),
      [](gpointer data) { std::unique_ptr<Rehoming>(static_cast<Rehoming*>(data)); });
}

Result<void> deliver_event(WebKitWebView* view, std::string_view name,
                           std::string_view json_payload) {
  PageChannel* channel = channel_of(view);
  if (channel == nullptr) return Error{"the window's page has no channel"};
  // Dropping counts as success, so callers cannot tell it from a delivery.
  if (!subscribed(*channel, name)) return {};
  // Given a length, g_utf8_validate also refuses a NUL byte, so g_strndup below cannot cut the
  // text short.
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
  // No callback is passed, so success means the script was sent, not that it ran without an
  // exception.
  webkit_web_view_call_async_javascript_function(view, "pelloryDeliver(event, payload);", -1,
                                                 g_variant_builder_end(&args), kChannelWorld,
                                                 nullptr, nullptr, nullptr, nullptr);
  return {};
}

}  // namespace pellory::shell
