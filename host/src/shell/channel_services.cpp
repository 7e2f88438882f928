#include "shell/channel_services.h"

#include <rapidjson/document.h>

#include <memory>
#include <optional>
#include <string>

#include "lib/commands.h"
#include "lib/json_string.h"
#include "shell/dialog.h"
#include "shell/events.h"
#include "shell/shown_state.h"

namespace pellory::shell {

namespace {

// A window that never reaches the asked state (no window manager, say) fails the call.
constexpr guint kFullscreenTimeoutMs = 3000;

GtkWindow* window_of(PageChannel& channel) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(channel.view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

bool is_fullscreen(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer view) {
  PageChannel* channel = channel_of(WEBKIT_WEB_VIEW(view));
  if (channel == nullptr) return FALSE;
  const bool fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  std::erase_if(channel->fullscreen_waiters, [&](auto& waiter) { return waiter(fullscreen); });
  return FALSE;
}

void set_fullscreen(PageChannel& channel, GtkWindow* window, bool on,
                    const std::shared_ptr<Reply>& reply) {
  if (is_fullscreen(window) == on) {
    reply->json("null");
    return;
  }
  if (!channel.watching_window_state) {
    // Tied to the view: the handler goes when the view does.
    g_signal_connect_object(window, "window-state-event", G_CALLBACK(on_window_state), channel.view,
                            GConnectFlags(0));
    channel.watching_window_state = true;
  }
  // Settled once: by the state change, or by the timeout, whichever comes first.
  auto settled = std::make_shared<bool>(false);
  channel.fullscreen_waiters.push_back([reply, settled, on](bool fullscreen) {
    if (*settled) return true;
    if (fullscreen != on) return false;
    *settled = true;
    reply->json("null");
    return true;
  });
  auto timeout = std::make_unique<std::function<void()>>([reply, settled] {
    if (*settled) return;
    *settled = true;
    reply->error("the window did not change its full-screen state");
  });
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kFullscreenTimeoutMs,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      timeout.release(),
      [](gpointer data) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
      });
  if (on) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
}

// The member `name` of the argument object as text; an error text when it is not one.
bool string_arg(const rapidjson::Document& args, std::string_view service, const char* name,
                std::string& out, std::string& error) {
  auto it = args.IsObject() ? args.FindMember(name) : args.MemberEnd();
  if (!args.IsObject() || it == args.MemberEnd() || !it->value.IsString()) {
    error = bad_argument_text(service, name, "a string");
    return false;
  }
  out.assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

// The member `name` as text, or nullopt for null or missing; false (with the error text) for
// anything else.
bool optional_string_arg(const rapidjson::Document& args, std::string_view service,
                         const char* name, std::optional<std::string>& out, std::string& error) {
  auto it = args.FindMember(name);
  if (it == args.MemberEnd() || it->value.IsNull()) {
    out.reset();
    return true;
  }
  if (!it->value.IsString()) {
    error = bad_argument_text(service, name, "a string or null");
    return false;
  }
  out.emplace(it->value.GetString(), it->value.GetStringLength());
  return true;
}

}  // namespace

void run_service(PageChannel& channel, std::string_view name, std::string_view args_json,
                 const std::shared_ptr<Reply>& reply) {
  rapidjson::Document args;
  // Iterative, like the host commands: nesting from the page must not exhaust the stack.
  args.Parse<rapidjson::kParseIterativeFlag>(args_json.data(), args_json.size());
  if (args.HasParseError() || !args.IsObject()) {
    reply->error("invalid arguments of " + std::string(name) + ": expected an object");
    return;
  }
  std::string error;

  if (name == "app.getVersion") {
    reply->json(json_string(channel.shell->app.version));
  } else if (name == "event.listen" || name == "event.unlisten") {
    std::string event;
    if (!string_arg(args, name, "event", event, error)) return reply->error(error);
    if (name == "event.listen") {
      subscribe(channel, event);
      release_held(channel, event);
    } else {
      unsubscribe(channel, event);
    }
    reply->json("null");
  } else if (name == "dialog.open") {
    open_file_dialog(channel, args, reply);
  } else if (name == "window.setShown") {
    std::optional<std::string> dir, image;
    if (!optional_string_arg(args, name, "dir", dir, error) ||
        !optional_string_arg(args, name, "image", image, error)) {
      return reply->error(error);
    }
    set_shown(channel.view, dir, image);
    reply->json("null");
  } else {
    GtkWindow* window = window_of(channel);
    if (window == nullptr) return reply->error("the page has no window");
    if (name == "window.setTitle") {
      std::string title;
      if (!string_arg(args, name, "title", title, error)) return reply->error(error);
      gtk_window_set_title(window, title.c_str());
      reply->json("null");
    } else if (name == "window.isFullscreen") {
      reply->json(is_fullscreen(window) ? "true" : "false");
    } else if (name == "window.setFullscreen") {
      auto on = args.FindMember("on");
      if (on == args.MemberEnd() || !on->value.IsBool()) {
        return reply->error(bad_argument_text(name, "on", "true or false"));
      }
      set_fullscreen(channel, window, on->value.GetBool(), reply);
    } else {
      // The permission set lets nothing else through; should it ever, nothing happens.
      reply->error(not_allowed_text(name));
    }
  }
}

}  // namespace pellory::shell
