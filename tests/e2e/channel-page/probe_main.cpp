// A test build of the program: the same shell and start-up, with the probe page of this folder
// instead of the viewer, driven line by line from standard input. Each page asks for its next
// step ("probe_next"), runs it and reports the result ("probe_report"), which is written to
// standard output as one line. Never installed; the shipped executable has none of this.
//
// Input lines (JSON):  {"to": "<label>", "id": N, "step": "<name>", "args": {...}}
//                      {"emit": {"label": "...", "event": "...", "payload": <JSON>}}
// Output lines:        REPORT {"label": "...", "report": {"id": N, "result": ...}}
//                      EMITTED {"ok": true} | {"ok": false, "error": "..."}
#include <gtk/gtk.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "lib/app/app_config.h"
#include "lib/app/startup.h"
#include "lib/base/json_string.h"
#include "lib/windows/window_seq.h"
#include "shell/app.h"
#include "shell/file_scheme.h"

namespace pellory {
std::span<const EmbeddedResource> channel_probe_page();
}

namespace {

using namespace pellory;

std::string to_json(const rapidjson::Value& v) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  v.Accept(w);
  return std::string(buffer.GetString(), buffer.GetSize());
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A listing-shaped answer of `count` entries, as the bench of large answers needs.
std::string big_listing(int count) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("dir");
  w.String("/home/user/Pictures/a rather long folder name/holiday photos 2025");
  w.Key("parent");
  w.String("/home/user/Pictures/a rather long folder name");
  w.Key("folders");
  w.StartArray();
  w.EndArray();
  w.Key("entries");
  w.StartArray();
  char name[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "IMG_%08d_holiday.jpg", i);
    const std::string path =
        std::string("/home/user/Pictures/a rather long folder name/holiday photos 2025/") + name;
    w.StartObject();
    w.Key("name");
    w.String(name);
    w.Key("path");
    w.String(path.c_str());
    w.Key("size");
    w.Uint64(1000000u + static_cast<unsigned>(i));
    w.Key("remote");
    w.Bool(false);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

class ProbeBuilder : public AppBuilder {
 public:
  ProbeBuilder(int argc, char** argv) : inner_(argc, argv) {}

  std::string_view shell_name() const override { return inner_.shell_name(); }
  void single_instance(SecondLaunchHandler h) override { inner_.single_instance(std::move(h)); }
  void file_dialog() override { inner_.file_dialog(); }
  void manage(std::type_index type, std::shared_ptr<void> state) override {
    // The counter starts at 11, so the first new window is "viewer-12": a label of more than
    // one digit, without opening a dozen windows.
    if (type == std::type_index(typeid(WindowSeq))) state = std::make_shared<WindowSeq>(11);
    inner_.manage(type, std::move(state));
  }
  void commands(CommandHandler handler) override { host_ = std::move(handler); }
  void setup(SetupStep step) override { inner_.setup(std::move(step)); }
  int run() override { return inner_.run(); }

  Result<void> build(AppContext context) override {
    // The probe page reads local files with fetch to see the bytes and ranges served (the
    // page's policy admits fetches of local files; the answers of originals need CORS too).
#if PELLORY_TEST_HOOKS
    shell::allow_file_reads_from(context.permissions.page_origin);
#else
#error "the channel probe reads local files with fetch: build it with PELLORY_TEST_HOOKS"
#endif
    inner_.commands([this](AppHandle& app, const CommandCall& call, CommandReply reply) {
      handle(app, call, std::move(reply));
    });
    watch_stdin();
    return inner_.build(std::move(context));
  }

 private:
  void handle(AppHandle& app, const CommandCall& call, CommandReply reply) {
    if (call.name == "probe_next") {
      waiting_[call.label].push_back(std::move(reply));
      return flush(call.label);
    }
    if (call.name == "probe_report") {
      print_line("REPORT {\"label\":" + json_string(call.label) + ",\"report\":" + call.args_json +
                 "}");
      return reply(std::string("null"));
    }
    if (call.name == "probe_big") {
      rapidjson::Document args;
      args.Parse(call.args_json.c_str());
      const int count = args.IsObject() && args.HasMember("count") && args["count"].IsInt()
                            ? args["count"].GetInt()
                            : 0;
      std::string text = big_listing(count);
      // Stamp of the moment the answer leaves the host, for the page to measure from.
      const std::string stamped = "{\"sentAtUs\":" + std::to_string(g_get_real_time()) +
                                  ",\"bytes\":" + std::to_string(text.size()) +
                                  ",\"listing\":" + text + "}";
      return reply(stamped);
    }
    if (host_) return host_(app, call, std::move(reply));
    reply(Error{"unknown command: " + call.name});
  }

  void flush(const std::string& label) {
    auto& steps = steps_[label];
    auto& waiting = waiting_[label];
    while (!steps.empty() && !waiting.empty()) {
      CommandReply reply = std::move(waiting.front());
      waiting.pop_front();
      std::string step = std::move(steps.front());
      steps.pop_front();
      reply(std::move(step));
    }
  }

  void on_line(const std::string& line) {
    rapidjson::Document doc;
    doc.Parse(line.c_str());
    if (doc.HasParseError() || !doc.IsObject()) return;
    if (doc.HasMember("emit")) {
      const auto& e = doc["emit"];
      auto done = inner_.windows().emit_to(e["label"].GetString(), e["event"].GetString(),
                                           to_json(e["payload"]));
      print_line(done ? "EMITTED {\"ok\":true}"
                      : "EMITTED {\"ok\":false,\"error\":" + json_string(done.error()) + "}");
      return;
    }
    const std::string to = doc["to"].GetString();
    steps_[to].push_back(line);
    flush(to);
  }

  void watch_stdin() {
    GIOChannel* in = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(
        in, GIOCondition(G_IO_IN | G_IO_HUP),
        [](GIOChannel* channel, GIOCondition, gpointer self) -> gboolean {
          gchar* text = nullptr;
          gsize length = 0;
          GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
          if (status == G_IO_STATUS_NORMAL && text != nullptr) {
            static_cast<ProbeBuilder*>(self)->on_line(std::string(text, length));
          }
          g_free(text);
          return status == G_IO_STATUS_EOF ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        this);
    g_io_channel_unref(in);
  }

  shell::GtkAppBuilder inner_;
  CommandHandler host_;
  std::map<std::string, std::deque<std::string>> steps_;
  std::map<std::string, std::deque<CommandReply>> waiting_;
};

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname(std::string(config::kIdentifier).c_str());
  ProbeBuilder builder(argc, argv);
  return start(builder, pellory::channel_probe_page());
}
