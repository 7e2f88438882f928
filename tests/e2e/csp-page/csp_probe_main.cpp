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

#include "lib/app/app_config.h"
#include "lib/app/startup.h"
#include "lib/base/json_string.h"
#include "shell/app.h"

namespace pellory {
std::span<const EmbeddedResource> csp_probe_page();
}

namespace {

using namespace pellory;

// The shipped program's builder, with the probe's two commands answered before the host's.
// Everything else, the policy and the start-up included, is the program's own.
class CspProbeBuilder : public shell::GtkAppBuilder {
 public:
  using GtkAppBuilder::GtkAppBuilder;

  void commands(CommandHandler host) override {
    GtkAppBuilder::commands([host = std::move(host)](AppHandle& app, const CommandCall& call,
                                                     CommandReply reply) {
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
      host(app, call, std::move(reply));
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname(std::string(config::kIdentifier).c_str());
  CspProbeBuilder builder(argc, argv);
  return start(builder, pellory::csp_probe_page());
}
