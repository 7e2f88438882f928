/*
 * Shows the native file-open dialog for a page and answers its request later, from the dialog's
 * response signal. The options are checked and the filters built first, so a bad request is
 * answered with an error and no dialog appears. After that, a heap-allocated call record carries
 * the dialog and the reply across the event loop to the response handler, which answers with a
 * JSON string, null or an error and frees the record.
 */
#include "shell/dialog.h"

#include <memory>
#include <optional>
#include <string>

#include "lib/base/json_string.h"
#include "lib/channel/call_args.h"
#include "lib/channel/page_path.h"
#include "lib/channel/permissions.h"

namespace pellory::shell {

namespace {

constexpr const char* kService = "dialog.open";

// GTK's patterns are case-sensitive: "jpg" becomes "*.[jJ][pP][gG]". Other characters that
// mean something to a glob are matched as themselves.
std::string caseless_pattern(std::string_view extension) {
  // Case folding is ASCII only, byte by byte, so the bytes of a non-ASCII letter pass through
  // unchanged and still match by exact case. For example, "mp4" becomes "*.[mM][pP]4".
  std::string pattern = "*.";
  for (char c : extension) {
    const char lower = g_ascii_tolower(c);
    const char upper = g_ascii_toupper(c);
    if (lower != upper) {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// A yes/no option that this dialog only offers as "no"; missing counts as no.
bool option_off(const rapidjson::Value& options, const char* name) {
  auto it = options.FindMember(name);
  // Only a real JSON false or null passes: 0 or the string "false" counts as a request for the
  // option and gets refused.
  return it == options.MemberEnd() || it->value.IsNull() ||
         (it->value.IsBool() && !it->value.GetBool());
}

// Holds the only lasting reference to the dialog while it is open, since GTK doesn't keep a native
// dialog alive for its caller.
struct DialogCall {
  GObjectPtr<GtkFileChooserNative> dialog;
  ServiceReply reply;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the ownership released when the signal was connected, so each return below frees
  // the record and drops its hold on the dialog.
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  if (response == GTK_RESPONSE_ACCEPT) {
    GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (path) {
      // Resolved like the listing's entries, so that the page finds the picked file in it.
      if (std::optional<std::string> sent = page_path(path.get())) {
        return call->reply(json_string(*sent));
      }
      return call->reply(Error{"the picked path is not UTF-8 text"});
    }
  }
  // Reached on cancel or close, and also when the accepted choice has no local file name.
  call->reply(std::string("null"));
}

}  // namespace

void open_file_dialog(PageChannel& channel, const rapidjson::Value& options, ServiceReply reply) {
  if (!channel.shell->file_dialog) return reply(Error{not_allowed_text(kService)});
  if (!option_off(options, "multiple")) {
    return reply(Error{bad_argument_text(kService, "multiple", "false")});
  }
  if (!option_off(options, "directory")) {
    return reply(Error{bad_argument_text(kService, "directory", "false")});
  }

  std::vector<GObjectPtr<GtkFileFilter>> filters;
  auto list = options.FindMember("filters");
  if (list != options.MemberEnd() && !list->value.IsNull()) {
    const char* expected = "a list of { name, extensions }";
    if (!list->value.IsArray())
      return reply(Error{bad_argument_text(kService, "filters", expected)});
    for (const auto& item : list->value.GetArray()) {
      if (!item.IsObject()) return reply(Error{bad_argument_text(kService, "filters", expected)});
      auto name = item.FindMember("name");
      auto extensions = item.FindMember("extensions");
      if (name == item.MemberEnd() || !name->value.IsString() || extensions == item.MemberEnd() ||
          !extensions->value.IsArray()) {
        return reply(Error{bad_argument_text(kService, "filters", expected)});
      }
      // A new filter has a floating reference; sinking it gives the vector real ownership, so an
      // early return on a later bad entry frees the filters already built.
      GObjectPtr<GtkFileFilter> filter(GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new())));
      gtk_file_filter_set_name(filter.get(), name->value.GetString());
      for (const auto& ext : extensions->value.GetArray()) {
        if (!ext.IsString()) return reply(Error{bad_argument_text(kService, "filters", expected)});
        const std::string pattern =
            caseless_pattern(std::string_view(ext.GetString(), ext.GetStringLength()));
        gtk_file_filter_add_pattern(filter.get(), pattern.c_str());
      }
      filters.push_back(std::move(filter));
    }
  }

  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(channel.view));
  // A view outside any window gets a toplevel that is not a GtkWindow; the dialog then opens
  // without a parent.
  GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  auto call = std::make_unique<DialogCall>();
  call->dialog.reset(
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
  call->reply = std::move(reply);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(call->dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  for (auto& filter : filters) gtk_file_chooser_add_filter(chooser, filter.get());
  GtkNativeDialog* native = GTK_NATIVE_DIALOG(call->dialog.get());
  gtk_native_dialog_set_modal(native, TRUE);
  // From here the response handler owns the record, so it must run only once per dialog.
  g_signal_connect(native, "response", G_CALLBACK(on_response), call.release());
  gtk_native_dialog_show(native);
}

}  // namespace pellory::shell
