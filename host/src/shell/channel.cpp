#include "shell/channel.h"

#include <glib.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <utility>

#include "lib/channel/commands.h"
#include "lib/channel/permissions.h"
#include "shell/bridge_scripts.h"
#include "shell/channel_services.h"
#include "shell/dnd.h"
#include "shell/events.h"
#include "shell/main_loop.h"
#include "shell/scheme_trace.h"
#include "shell/shown_state.h"

namespace pellory::shell {

namespace {

constexpr const char* kChannelKey = "pellory-page-channel";
constexpr const char* kHandlerName = "pellory";

std::string string_property(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object)) return {};
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return {};
  GCharPtr text(jsc_value_to_string(value.get()));
  return text ? std::string(text.get()) : std::string();
}

// A command may answer from a worker thread and drop its last hold of the reply there; WebKit's
// objects are only ever released on the UI thread.
std::shared_ptr<Reply> make_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto owned = std::make_unique<Reply>(reply, context);
  return std::shared_ptr<Reply>(owned.release(), [](Reply* released) {
    on_ui_thread([released] { std::unique_ptr<Reply> gone(released); });
  });
}

// Keeps a view reachable from an answer that comes later without keeping it alive.
struct WeakView {
  GWeakRef ref;
  explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref, view); }
  ~WeakView() { g_weak_ref_clear(&ref); }
  WeakView(const WeakView&) = delete;
  WeakView& operator=(const WeakView&) = delete;
};

// The page took its start-up file: the registry forgot it, so the view's crash guard keeps it
// until the page shows something. UI thread.
void note_handed(const std::shared_ptr<WeakView>& weak, const Result<std::string>& answer) {
  if (!answer) return;
  rapidjson::Document doc;
  const std::string& text = answer.value();
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError() || !doc.IsString()) return;  // null: nothing was pending
  GObjectPtr<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(&weak->ref)));
  if (view) {
    shown_state(view.get()).crashes.handed(std::string(doc.GetString(), doc.GetStringLength()));
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& channel = *static_cast<PageChannel*>(data);
  ShellContext& shell = *channel.shell;
  std::shared_ptr<Reply> answer = make_reply(reply, jsc_value_get_context(message));
  const std::string name = string_property(message, "name");
  const std::string args = string_property(message, "args");
  scheme_trace("call", name);

  // The handler lives in our own script world, which only the top frame of the program's pages
  // gets; the page the view shows now is checked again here, for every call.
  const char* uri = webkit_web_view_get_uri(channel.view);
  const std::string page = uri ? uri : "";
  if (!page_from(page, shell.app.permissions.page_origin)) {
    answer->error(not_allowed_text(name));
    return TRUE;
  }

  if (is_service_name(name)) {
    if (auto permitted = permit_service(shell.app.permissions, channel.label, page, name);
        !permitted) {
      answer->error(permitted.error());
      return TRUE;
    }
    run_service(channel, name, args, answer);
    return TRUE;
  }

  // Host commands are open to every window of the program.
  if (!shell.commands || shell.handle == nullptr) {
    answer->error(unknown_command_text(name));
    return TRUE;
  }
  std::shared_ptr<WeakView> taker;
  if (name == "startup_file") taker = std::make_shared<WeakView>(channel.view);
  shell.commands(*shell.handle, CommandCall{channel.label, name, args},
                 [answer, taker, name](Result<std::string> result) {
                   on_ui_thread([answer, taker, name, result = std::move(result)] {
                     scheme_trace("call-answered", name);
                     if (taker) note_handed(taker, result);
                     answer->settle(result);
                   });
                 });
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // A new document starts with no listeners; the old page's subscriptions die with it.
  if (event == WEBKIT_LOAD_COMMITTED) {
    if (PageChannel* channel = channel_of(view)) clear_subscriptions(*channel);
  }
}

void add_script(WebKitUserContentManager* content, const char* source, const char* world,
                const char* const* allow) {
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr)
          : webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

Reply::Reply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))) {}

Reply::~Reply() {
  if (!done_) webkit_script_message_reply_return_error_message(reply_, "no answer");
  webkit_script_message_reply_unref(reply_);
}

void Reply::json(std::string_view text) {
  if (done_) return;
  done_ = true;
  // JSON text, parsed by the page: a large answer as a JS value costs many times more.
  GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
  GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(context_.get(), bytes.get()));
  webkit_script_message_reply_return_value(reply_, value.get());
}

void Reply::error(std::string_view text) {
  if (done_) return;
  done_ = true;
  webkit_script_message_reply_return_error_message(reply_, std::string(text).c_str());
}

void Reply::settle(const Result<std::string>& answer) {
  if (answer) {
    json(answer.value());
  } else {
    error(answer.error());
  }
}

PageChannel::~PageChannel() {
  rehome_held(*this);
  if (content && message_handler != 0) g_signal_handler_disconnect(content.get(), message_handler);
  if (drag.leave_source != 0) g_source_remove(drag.leave_source);
}

PageChannel* channel_of(WebKitWebView* view) {
  return static_cast<PageChannel*>(g_object_get_data(G_OBJECT(view), kChannelKey));
}

void install_page_services(WebKitWebView* view, WebKitUserContentManager* content,
                           const std::string& label, ShellContext& shell) {
  auto owned = std::make_unique<PageChannel>();
  PageChannel* channel = owned.get();
  channel->shell = &shell;
  channel->view = view;
  channel->label = label;
  channel->content.reset(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content)));
  g_object_set_data_full(G_OBJECT(view), kChannelKey, owned.release(), [](gpointer data) {
    std::unique_ptr<PageChannel>(static_cast<PageChannel*>(data));
  });

  // Only pages of the program's own origin get the scripts, and only in their top frame.
  const std::string pages = shell.app.permissions.page_origin + "/*";
  const char* const allow[] = {pages.c_str(), nullptr};
  add_script(content, kBridgePage, nullptr, allow);
  add_script(content, kBridgeWorld, kChannelWorld, allow);
  if (shell.file_dialog) add_script(content, kBridgeDialogs, nullptr, allow);

  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         kChannelWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  channel->message_handler =
      g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), channel);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  install_drag_drop(*channel);
}

}  // namespace pellory::shell
