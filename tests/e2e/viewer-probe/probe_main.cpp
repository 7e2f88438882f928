// A test build of the program: the shipped viewer page and the same start-up, plus a line
// channel on standard input and output through which an end-to-end test reads the page's state
// and the windows as GTK sees them. Never installed; the shipped executable has none of this.
//
// Input lines (JSON):  {"id": N, "window": W, "js": "<body of an async function>"}
//                      {"id": N, "windows": true}
//   W is the application window id: 1 for the main window, then one more per new window.
// Output lines:        RESULT {"id": N, "ok": true, "value": <JSON>}
//                      RESULT {"id": N, "ok": false, "error": "<text>"}
#include <gtk/gtk.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "lib/app/app_config.h"
#include "lib/app/embedded_page.h"
#include "lib/app/startup.h"
#include "lib/base/json_string.h"
#include "shell/app.h"

namespace {

using namespace pellory;

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void answer(int id, bool ok, const std::string& json) {
  print_line("RESULT {\"id\":" + std::to_string(id) +
             (ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":") + json + "}");
}

GtkApplication* application() {
  GApplication* app = g_application_get_default();
  return app != nullptr && GTK_IS_APPLICATION(app) ? GTK_APPLICATION(app) : nullptr;
}

GtkWindow* window_by_id(guint id) {
  GtkApplication* app = application();
  return app != nullptr ? gtk_application_get_window_by_id(app, id) : nullptr;
}

std::string windows_json() {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartArray();
  GtkApplication* app = application();
  for (GList* l = app != nullptr ? gtk_application_get_windows(app) : nullptr; l != nullptr;
       l = l->next) {
    GtkWindow* window = GTK_WINDOW(l->data);
    if (!GTK_IS_APPLICATION_WINDOW(window)) continue;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    const GdkWindowState state = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState(0);
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_get_position(window, &x, &y);
    const char* title = gtk_window_get_title(window);
    w.StartObject();
    w.Key("id");
    w.Uint(gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window)));
    w.Key("title");
    w.String(title != nullptr ? title : "");
    w.Key("mapped");
    w.Bool(gtk_widget_get_mapped(GTK_WIDGET(window)));
    w.Key("active");
    w.Bool(gtk_window_is_active(window));
    w.Key("fullscreen");
    w.Bool((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    w.Key("width");
    w.Int(width);
    w.Key("height");
    w.Int(height);
    w.Key("x");
    w.Int(x);
    w.Key("y");
    w.Int(y);
    w.EndObject();
  }
  w.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  const int id = GPOINTER_TO_INT(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (value == nullptr) {
    answer(id, false, json_string(error != nullptr ? error->message : "no value"));
    if (error != nullptr) g_error_free(error);
    return;
  }
  char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
  answer(id, true, json != nullptr ? json : "null");
  g_free(json);
  g_object_unref(value);
}

void run_script(int id, guint window_id, const std::string& body) {
  GtkWindow* window = window_by_id(window_id);
  GtkWidget* child = window != nullptr ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) {
    answer(id, false, json_string("no web view in window " + std::to_string(window_id)));
    return;
  }
  // In the page's own world: the module state a test reads is the page's.
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(child), body.c_str(), -1, nullptr,
                                                 nullptr, nullptr, nullptr, on_script_done,
                                                 GINT_TO_POINTER(id));
}

void on_line(const std::string& line) {
  rapidjson::Document doc;
  doc.Parse(line.c_str());
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("id") || !doc["id"].IsInt()) return;
  const int id = doc["id"].GetInt();
  if (doc.HasMember("windows")) return answer(id, true, windows_json());
  if (doc.HasMember("js") && doc["js"].IsString()) {
    const guint window =
        doc.HasMember("window") && doc["window"].IsUint() ? doc["window"].GetUint() : 1;
    return run_script(id, window, doc["js"].GetString());
  }
  answer(id, false, json_string("unknown request"));
}

void watch_stdin() {
  GIOChannel* in = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(
      in, GIOCondition(G_IO_IN | G_IO_HUP),
      [](GIOChannel* channel, GIOCondition, gpointer) -> gboolean {
        gchar* text = nullptr;
        gsize length = 0;
        GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
        if (status == G_IO_STATUS_NORMAL && text != nullptr) on_line(std::string(text, length));
        g_free(text);
        return status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR ? G_SOURCE_REMOVE
                                                                        : G_SOURCE_CONTINUE;
      },
      nullptr);
  g_io_channel_unref(in);
}

class ProbeBuilder : public shell::GtkAppBuilder {
 public:
  using GtkAppBuilder::GtkAppBuilder;
  Result<void> build(AppContext context) override {
    watch_stdin();
    return GtkAppBuilder::build(std::move(context));
  }
};

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname(std::string(config::kIdentifier).c_str());
  ProbeBuilder builder(argc, argv);
  return start(builder, shipped_page());
}
