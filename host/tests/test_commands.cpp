/*
 * Sends page commands through a CommandTable against a FakeApp and compares the whole reply text.
 * A test fills its table with a probe command, with add_host_commands, or both, passes raw JSON
 * through call(), and flattens the Result with outcome(), so that success and failure fit one
 * expected string. The fake app holds what calls share: the pending start-up files that new_window
 * stores and startup_file takes, and the record of windows made that created() reads. Order within
 * a test therefore matters, since labels count up and a pending file is answered once.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_app.h"
#include "lib/channel/commands.h"
#include "lib/windows/pending.h"
#include "lib/windows/window_seq.h"
#include "temp_tree.h"

namespace pellory {
namespace {

using testing::FakeApp;

// The labels of the windows the commands made, in order.
std::vector<std::string> created(FakeApp& app) {
  std::vector<std::string> labels;
  for (const WindowConfig& config : app.ops.created()) labels.push_back(config.label);
  return labels;
}

// Calls one command of `table` as the page of window `label` would.
Result<std::string> call(const CommandTable& table, FakeApp& app, std::string_view name,
                         std::string_view args, std::string_view label = "main") {
  // The label tells the command which window is asking; startup_file finds its entry by it, so a
  // test plays another window just by passing another label.
  CommandContext context{app, label};
  return table.call(name, args, context);
}

// The prefix keeps a success apart from an error with the same text. The value is appended raw, so
// a JSON string reply keeps its quotes, as in ok "viewer-1".
std::string outcome(const Result<std::string>& r) {
  return r ? "ok " + r.value() : r.error();
}

TEST(Commands, ChecksArgumentsBeforeRunning) {
  // A probe command with one argument of each kind answers what it was given.
  CommandTable table;
  int runs = 0;
  table.add("probe", {{"path", ArgKind::String}, {"hint", ArgKind::StringOrNull}},
            [&runs](const Args& args, CommandContext&) -> Result<std::string> {
              ++runs;
              // Tests false both for a null and for a missing member, which is why the two cases
              // give the same <null> answer.
              const auto& hint = args.get("hint");
              return args.text("path") + "|" + (hint ? *hint : "<null>");
            });
  struct Case {
    std::string args;
    std::string answer;
  };
  // Empty text counts as an empty object, so it reports the missing path rather than a malformed
  // argument. An empty path is still a string and passes, and undeclared members such as "extra"
  // are ignored.
  const Case cases[] = {
      {R"({"path":"/a b","hint":"x"})", "ok /a b|x"},
      {R"({"path":"/a","hint":null})", "ok /a|<null>"},
      {R"({"path":"/a"})", "ok /a|<null>"},
      {R"({"path":"","extra":[1,2]})", "ok |<null>"},
      {R"({"path":"caf\u00e9 \"q\""})", "ok café \"q\"|<null>"},
      {R"({})", "missing argument \"path\" of probe"},
      {"", "missing argument \"path\" of probe"},
      {R"({"path":null})", "invalid argument \"path\" of probe: expected a string"},
      {R"({"path":3})", "invalid argument \"path\" of probe: expected a string"},
      {R"({"path":["/a"]})", "invalid argument \"path\" of probe: expected a string"},
      {R"({"path":{"p":"/a"}})", "invalid argument \"path\" of probe: expected a string"},
      {R"({"path":"/a","hint":false})",
       "invalid argument \"hint\" of probe: expected a string or null"},
      {R"({"path":"/a","hint":7})",
       "invalid argument \"hint\" of probe: expected a string or null"},
      {R"(["/a"])", "invalid arguments of probe: expected an object"},
      {R"("/a")", "invalid arguments of probe: expected an object"},
      {R"({"path":)", "invalid arguments of probe: expected an object"},
  };
  FakeApp app;
  // Grows with each case whose answer starts with "ok ", so it ends at 5 here. Comparing it after
  // every case pins a wrong run to the case that caused it.
  int expected_runs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(outcome(call(table, app, "probe", c.args)), c.answer);
    if (c.answer.starts_with("ok ")) ++expected_runs;
    EXPECT_EQ(runs, expected_runs) << "a refused call must not run the command";
  }
}

// One page message nesting brackets a million deep: the parser used to recurse once per level
// and overflow the host's stack. Now an unbalanced text is refused with the channel's text and a
// balanced one inside an unused member does not keep the command from running.
TEST(Commands, DeeplyNestedArgumentsNeitherCrashNorRun) {
  constexpr std::size_t kDepth = 1'000'000;
  const std::string open_arrays(kDepth, '['), close_arrays(kDepth, ']');
  // Each piece is five characters and opens one object, which gives 125,000 levels in 625,000
  // characters.
  const std::string open_objects = [&] {
    std::string s;
    for (std::size_t i = 0; i < kDepth / 8; ++i) s += "{\"a\":";
    return s;
  }();
  CommandTable table;
  int runs = 0;
  table.add("probe", {{"path", ArgKind::String}},
            [&runs](const Args& args, CommandContext&) -> Result<std::string> {
              ++runs;
              return args.text("path");
            });
  // The real commands share the table with the probe, so the same deep texts also go through
  // new_window and startup_file.
  add_host_commands(table);
  FakeApp app;
  struct Case {
    std::string name, args, answer;
  };
  // Only the fourth case is balanced and also has a valid path, so only it runs. The fifth is well
  // formed but gives an array where a string is due. The last shows that even a command without
  // arguments refuses a text whose top level is not an object.
  const Case cases[] = {
      {"probe", open_arrays, "invalid arguments of probe: expected an object"},
      {"probe", "{\"path\":" + open_arrays, "invalid arguments of probe: expected an object"},
      {"probe", "{\"x\":" + open_objects, "invalid arguments of probe: expected an object"},
      {"probe", "{\"path\":\"/a\",\"x\":" + open_arrays + close_arrays + "}", "ok /a"},
      {"probe", "{\"path\":" + open_arrays + close_arrays + "}",
       "invalid argument \"path\" of probe: expected a string"},
      {"new_window", "{\"path\":" + open_arrays,
       "invalid arguments of new_window: expected an object"},
      {"startup_file", open_arrays + close_arrays,
       "invalid arguments of startup_file: expected an object"},
  };
  for (const auto& c : cases) {
    // Cuts the trace to the first 24 characters, as a case can hold two million brackets.
    SCOPED_TRACE(c.name + " " + c.args.substr(0, 24));
    EXPECT_EQ(outcome(call(table, app, c.name, c.args)), c.answer);
  }
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(created(app).empty());
}

TEST(Commands, UnknownNamesAreRefusedByTheChannel) {
  CommandTable table;
  add_host_commands(table);
  FakeApp app;
  // Names must match whole and in case: the first lacks the last letter of list_images, the second
  // differs only in case. The empty name gives the same message with nothing after the colon.
  for (std::string_view name : {"list_image", "LIST_IMAGES", "", "window.setTitle", "exit"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(table.has(name));
    EXPECT_EQ(outcome(call(table, app, name, "{}")), "unknown command: " + std::string(name));
  }
  EXPECT_TRUE(created(app).empty());
}

TEST(Commands, StartupFileAnswersTheCallersEntryOnce) {
  CommandTable table;
  add_host_commands(table);
  FakeApp app;
  Pending& pending = *app.state().get<Pending>();
  // The quotes in this path show that the reply is escaped as JSON and not just wrapped in quotes.
  set_pending(&pending, "main", "/pics/a \"b\".png");
  set_pending(&pending, "viewer-12", "/pics/c.png");

  // Arguments are not looked at: startup_file takes none.
  EXPECT_EQ(outcome(call(table, app, "startup_file", R"({"path":1})", "viewer-12")),
            "ok \"/pics/c.png\"");
  // The first answer used the entry up, so the same window now gets null, while the entry of
  // "main" is still there for the next call.
  EXPECT_EQ(outcome(call(table, app, "startup_file", "{}", "viewer-12")), "ok null");
  EXPECT_EQ(outcome(call(table, app, "startup_file", "", "main")), R"(ok "/pics/a \"b\".png")");
  EXPECT_EQ(outcome(call(table, app, "startup_file", "{}", "main")), "ok null");
}

TEST(Commands, NewWindowPathStringNullOrMissing) {
  CommandTable table;
  add_host_commands(table);
  FakeApp app;

  EXPECT_EQ(outcome(call(table, app, "new_window", "{}")), R"(ok "viewer-1")");
  EXPECT_EQ(outcome(call(table, app, "new_window", R"({"path":null})")), R"(ok "viewer-2")");
  EXPECT_EQ(outcome(call(table, app, "new_window", R"({"path":"/p/x.png"})")), R"(ok "viewer-3")");
  // A wrong type is refused before the counter moves and before any window is made.
  EXPECT_EQ(outcome(call(table, app, "new_window", R"({"path":42})")),
            "invalid argument \"path\" of new_window: expected a string or null");
  EXPECT_EQ(outcome(call(table, app, "new_window", R"({"path":true})")),
            "invalid argument \"path\" of new_window: expected a string or null");
  // Gets viewer-4 and not viewer-6, because the two refused calls used no number.
  EXPECT_EQ(outcome(call(table, app, "new_window", "{}")), R"(ok "viewer-4")");
  EXPECT_EQ(created(app),
            (std::vector<std::string>{"viewer-1", "viewer-2", "viewer-3", "viewer-4"}));

  // Missing and null stored nothing; the string was stored for its own window.
  for (const char* label : {"viewer-1", "viewer-2", "viewer-4"}) {
    // Each label asks for itself, since startup_file answers by caller; asking as "main" would
    // prove nothing about these windows.
    EXPECT_EQ(outcome(call(table, app, "startup_file", "{}", label)), "ok null") << label;
  }
  EXPECT_EQ(outcome(call(table, app, "startup_file", "{}", "viewer-3")), R"(ok "/p/x.png")");

  // The shell's failure reaches the page as the command's text.
  app.ops.failing.insert("create");
  // This text must come back unchanged, with no prefix from the command or the channel.
  app.ops.create_error = "no display";
  EXPECT_EQ(outcome(call(table, app, "new_window", "{}")), "no display");
}

TEST(Commands, StateThatWasNeverRegisteredFailsWithTheChannelsText) {
  CommandTable table;
  add_host_commands(table);
  // Without the Pending state both commands must fail with an error. new_window fails even with no
  // path to store, and before it makes a window.
  FakeApp bare(FakeApp::State::None);
  EXPECT_EQ(outcome(call(table, bare, "startup_file", "{}")), "state not registered: Pending");
  EXPECT_EQ(outcome(call(table, bare, "new_window", "{}")), "state not registered: Pending");
  EXPECT_TRUE(created(bare).empty());
}

TEST(Commands, ListImagesReachesTheListingAndPassesItsFailureThrough) {
  const testing::TempTree tree;
  const std::filesystem::path dir = tree.root();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // listing reads the folder.
  std::ofstream(dir / "one.png") << "x";

  CommandTable table;
  add_host_commands(table);
  FakeApp app;
  // The path goes into the JSON unescaped, which works only while the temporary folder's name has
  // no quote or backslash.
  const std::string args = R"({"path":")" + (dir / "one.png").string() + R"("})";
  const auto listed = call(table, app, "list_images", args);
  ASSERT_TRUE(listed) << listed.error();
  // The listing is of the folder that holds the given file. Only its start and the entry's name
  // are compared, leaving the other members free to vary.
  EXPECT_TRUE(listed.value().starts_with(R"({"dir":")" + dir.string() + R"(",)")) << listed.value();
  EXPECT_NE(listed.value().find(R"("name":"one.png")"), std::string::npos) << listed.value();

  // An empty path passes the argument check as a string, so this error comes from the listing
  // itself, unlike the two refusals below.
  EXPECT_EQ(outcome(call(table, app, "list_images", R"({"path":""})")), "no parent directory: ");
  EXPECT_EQ(outcome(call(table, app, "list_images", "{}")),
            "missing argument \"path\" of list_images");
  EXPECT_EQ(outcome(call(table, app, "list_images", R"({"path":null})")),
            "invalid argument \"path\" of list_images: expected a string");
}

TEST(Commands, HandlerRepliesThroughTheCallback) {
  CommandHandler handler = host_command_handler();
  FakeApp app;
  set_pending(app.state().get<Pending>(), "main", "/x.png");
  std::vector<std::string> replies;
  // Flattens each reply as it arrives. The comparison follows the calls directly, so the handler
  // has to reply before it returns, and in call order.
  auto reply = [&replies](Result<std::string> r) { replies.push_back(outcome(r)); };
  handler(app, CommandCall{"main", "startup_file", "{}"}, reply);
  handler(app, CommandCall{"main", "startup_file", "{}"}, reply);
  handler(app, CommandCall{"main", "no_such", "{}"}, reply);
  EXPECT_EQ(replies,
            (std::vector<std::string>{R"(ok "/x.png")", "ok null", "unknown command: no_such"}));
}

}  // namespace
}  // namespace pellory
