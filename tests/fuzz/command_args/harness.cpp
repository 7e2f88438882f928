// Command arguments from the page: any text either runs the command with exactly the strings
// the page sent, or is refused with the channel's own text and runs nothing; the host survives
// every text (deeply nested ones included). A linked window's message is refused the same way,
// or passed on as an object tagged with its sender and holding only numbers and true/false.
#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <string>

#include "../fuzz_check.h"
#include "fakes/fake_app.h"
#include "lib/channel/commands.h"
#include "lib/channel/view_link.h"

using namespace pellory;

namespace {

bool refusal(const std::string& text) {
  return text.starts_with("invalid arguments of ") || text.starts_with("invalid argument \"") ||
         text.starts_with("missing argument \"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view args = fuzz::bytes(data, size);

  CommandTable table;
  int runs = 0;
  std::optional<std::string> path, hint;
  table.add("probe", {{"path", ArgKind::String}, {"hint", ArgKind::StringOrNull}},
            [&](const Args& a, CommandContext&) -> Result<std::string> {
              ++runs;
              path = a.get("path");
              hint = a.get("hint");
              return std::string("null");
            });
  add_host_commands(table);
  testing::FakeApp app;
  CommandContext context{app, "main"};

  const Result<std::string> probed = table.call("probe", args, context);
  if (probed) {
    FUZZ_CHECK(runs == 1);
    // What ran is what an independent reading of the text holds.
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(args.data(), args.size());
    FUZZ_CHECK(!doc.HasParseError() && doc.IsObject());
    FUZZ_CHECK(doc.HasMember("path") && doc["path"].IsString());
    const rapidjson::Value& p = doc["path"];
    FUZZ_CHECK(path == std::string(p.GetString(), p.GetStringLength()));
    if (!doc.HasMember("hint") || doc["hint"].IsNull()) {
      FUZZ_CHECK(!hint);
    } else {
      const rapidjson::Value& h = doc["hint"];
      FUZZ_CHECK(h.IsString());
      FUZZ_CHECK(hint == std::string(h.GetString(), h.GetStringLength()));
    }
  } else {
    FUZZ_CHECK(runs == 0);
    FUZZ_CHECK(refusal(probed.error()));
  }

  // The host's own commands that touch no disk: an answer or the channel's refusal.
  for (const char* name : {"startup_file", "new_window"}) {
    const Result<std::string> r = table.call(name, args, context);
    if (!r) FUZZ_CHECK(refusal(r.error()));
  }

  const Result<std::string> link = view_link_payload(args, "viewer-7");
  if (link) {
    rapidjson::Document doc;
    doc.Parse(link.value().data(), link.value().size());
    FUZZ_CHECK(!doc.HasParseError() && doc.IsObject());
    FUZZ_CHECK(doc.HasMember("from") && doc["from"] == "viewer-7");
    FUZZ_CHECK(doc.HasMember("kind") && doc["kind"].IsString());
    for (const auto& m : doc.GetObject()) {
      const std::string_view name(m.name.GetString(), m.name.GetStringLength());
      if (name == "from" || name == "kind") continue;
      FUZZ_CHECK(m.value.IsNumber() || m.value.IsBool());
    }
  } else {
    FUZZ_CHECK(refusal(link.error()));
  }
  return 0;
}
