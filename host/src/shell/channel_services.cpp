#include "shell/channel_services.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/channel/shell_services.h"
#include "lib/windows/hand_off.h"
#include "shell/dialog.h"
#include "shell/early_input.h"
#include "shell/events.h"
#include "shell/file_services.h"
#include "shell/main_loop.h"
#include "shell/scheme_trace.h"
#include "shell/shell_context.h"
#include "shell/shown_state.h"
#include "shell/start_picture.h"

namespace pellory::shell {

namespace {

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer view) {
  PageChannel* channel = channel_of(WEBKIT_WEB_VIEW(view));
  if (channel == nullptr) return FALSE;
  channel->fullscreen.changed((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  return FALSE;
}

class ChannelServiceHost : public ServiceHost {
 public:
  explicit ChannelServiceHost(PageChannel& channel) : channel_(channel) {}

  void subscribe(const std::string& event) override {
    scheme_trace("listen", event);
    pellory::shell::subscribe(channel_, event);
    release_held(channel_, event);
    // The page listens for files handed over once its own listeners stand and its start-up file
    // is on its way: from then on it takes input itself (a step waits there for the listing).
    if (event == kOpenFileEvent) {
      input_ready(gtk_widget_get_toplevel(GTK_WIDGET(channel_.view)), channel_.view);
    }
  }

  void unsubscribe(std::string_view event) override {
    pellory::shell::unsubscribe(channel_, event);
  }

  void open_file_dialog(std::string_view options_json, ServiceReply reply) override {
    rapidjson::Document options;
    // The table checked it is an object; iterative, as every text from the page.
    options.Parse<rapidjson::kParseIterativeFlag>(options_json.data(), options_json.size());
    pellory::shell::open_file_dialog(channel_, options, std::move(reply));
  }

  void set_shown(const std::optional<std::string>& dir, const std::optional<std::string>& image,
                 std::optional<std::int64_t> listed_stamp) override {
    pellory::shell::set_shown(channel_.view, dir, image, listed_stamp);
    channel_.shell->images->set_shown(reinterpret_cast<std::uintptr_t>(channel_.view), image);
  }

  void withdraw_thumbnails(const std::vector<std::string>& keys) override {
    // Keyed by this page's own view: a page cannot withdraw another window's requests.
    for (const std::string& key : keys) {
      channel_.shell->images->withdraw(reinterpret_cast<std::uintptr_t>(channel_.view), key);
    }
  }

  void stage_ready() override {
    end_start_picture(channel_.view, "page");
    input_ready(gtk_widget_get_toplevel(GTK_WIDGET(channel_.view)), channel_.view);
  }

  FullscreenWaits& fullscreen_waits() override {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(channel_.view));
    if (!channel_.watching_window_state && GTK_IS_WINDOW(top)) {
      // Tied to the view: the handler goes when the view does.
      g_signal_connect_object(top, "window-state-event", G_CALLBACK(on_window_state), channel_.view,
                              GConnectFlags(0));
      channel_.watching_window_state = true;
    }
    return channel_.fullscreen;
  }

  void after(unsigned ms, std::function<void()> fn) override { after_ms(ms, std::move(fn)); }

  void image_info(const std::string& path, ServiceReply reply) override {
    read_image_info(*channel_.shell->images, path, std::move(reply));
  }

  void copy_image(const std::string& path, ServiceReply reply) override {
    copy_image_to_clipboard(*channel_.shell->images, path, std::move(reply));
  }

  void copy_text(const std::string& text) override { copy_text_to_clipboard(text); }

  void show_in_folder(const std::string& path, ServiceReply reply) override {
    show_in_file_manager(path, std::move(reply));
  }

  void send_to_others(std::string_view event, std::string_view json_payload) override {
    // Straight into each page's script queue: a closed window is no longer in the list, and a
    // page that does not listen (not linked, or still loading) drops it.
    for (ShellWindow& window : channel_.shell->windows) {
      if (window.view == nullptr || window.view == channel_.view) continue;
      (void)deliver_event(window.view, event, json_payload);
    }
  }

 private:
  PageChannel& channel_;
};

}  // namespace

void run_service(PageChannel& channel, std::string_view name, std::string_view args_json,
                 const std::shared_ptr<Reply>& reply) {
  ShellContext& shell = *channel.shell;
  if (shell.handle == nullptr) return reply->error("the page has no window");
  ChannelServiceHost host(channel);
  ServiceContext context{shell.handle->windows(), host, channel.label, shell.app.version};
  shell_services().call(name, args_json, context,
                        [reply](Result<std::string> answer) { reply->settle(answer); });
}

}  // namespace pellory::shell
