// A test build of the program: the same shell, start-up and security policy, serving the shipped
// page with the attacks of attacks.html added (see CMakeLists.txt). The page's reports arrive as
// the command "csp_report" and are written to standard output as lines "CSP <json>"; the command
// "csp_config" tells the page the origin of the test's server (PELLORY_CSP_ORIGIN). Never
// installed; the shipped executable has none of this.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "lib/app_config.h"
#include "lib/json_string.h"
#include "lib/startup.h"
#include "shell/app.h"

namespace pellory {
std::span<const EmbeddedResource> csp_probe_page();
}

namespace {

using namespace pellory;

class CspProbeBuilder : public AppBuilder {
 public:
  CspProbeBuilder(int argc, char** argv) : inner_(argc, argv) {}

  std::string_view shell_name() const override { return inner_.shell_name(); }
  void single_instance(SecondLaunchHandler h) override { inner_.single_instance(std::move(h)); }
  void file_dialog() override { inner_.file_dialog(); }
  void manage(std::type_index type, std::shared_ptr<void> state) override {
    inner_.manage(type, std::move(state));
  }
  void commands(CommandHandler handler) override { host_ = std::move(handler); }
  void setup(SetupStep step) override { inner_.setup(std::move(step)); }
  int run() override { return inner_.run(); }

  // The context, and with it the policy, goes to the shell unchanged.
  Result<void> build(AppContext context) override {
    inner_.commands([this](AppHandle& app, const CommandCall& call, CommandReply reply) {
      if (call.name == "csp_report") {
        const std::string line = "CSP " + call.args_json + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return reply(std::string("null"));
      }
      if (call.name == "csp_config") {
        const char* origin = std::getenv("PELLORY_CSP_ORIGIN");
        return reply("{\"origin\":" + json_string(origin ? origin : "http://127.0.0.1:9") + "}");
      }
      if (host_) return host_(app, call, std::move(reply));
      reply(Error{"unknown command: " + call.name});
    });
    return inner_.build(std::move(context));
  }

 private:
  shell::GtkAppBuilder inner_;
  CommandHandler host_;
};

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname(std::string(config::kIdentifier).c_str());
  CspProbeBuilder builder(argc, argv);
  return start(builder, pellory::csp_probe_page());
}
