// The hand-off of files from the command line and from later launches, on real temporary
// files and a fake shell.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_window_ops.h"
#include "lib/app/startup_file.h"
#include "lib/windows/hand_off.h"
#include "temp_tree.h"

namespace pellory {
namespace {

namespace stdfs = std::filesystem;
using testing::FakeWindowOps;
using Focus = FakeWindowOps::Focus;

// A temporary folder of small files; the process's working directory is moved into it so that
// a test can tell "resolved against the given folder" from "resolved against ours".
class HandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tree_.root();
    for (const char* name :
         {"a.png", "b.png", "notes.txt", "PHOTO.JPG", ".png", "-opt.png", "sub/rel.png"}) {
      stdfs::create_directories(stdfs::path(root_ / name).parent_path());
      std::ofstream(root_ / name) << "x";
    }
    stdfs::create_directory(root_ / "dir.png");
    stdfs::create_directories(root_ / "pics" / "-opt");
    stdfs::create_symlink(root_ / "pics", root_ / "pics-link");
    // A name that is not UTF-8, as a file manager hands it over: the bytes themselves.
    std::ofstream(root_ / "pics" / "\xff\xfe.png") << "x";
    stdfs::create_symlink(root_ / "a.png", root_ / "sub" / "link.png");
    stdfs::create_symlink(root_ / "gone.png", root_ / "dangling.png");
    old_cwd_ = stdfs::current_path();
    stdfs::current_path(root_);
  }
  void TearDown() override {
    if (!old_cwd_.empty()) stdfs::current_path(old_cwd_);
  }
  std::string at(const std::string& name) const { return (root_ / name).string(); }
  // A launch's argument list: the program path, then `args`, where "@x" is the absolute path of
  // x under the temporary folder.
  std::vector<std::string> launch(const std::vector<std::string>& args) const {
    std::vector<std::string> out{at("PelloryImageViewer")};
    for (const std::string& arg : args)
      out.push_back(arg.starts_with("@") ? at(arg.substr(1)) : arg);
    return out;
  }

  testing::TempTree tree_;
  stdfs::path root_;
  stdfs::path old_cwd_;
};

TEST_F(HandOff, ImageArgPicksTheFirstExistingImage) {
  struct Case {
    const char* what;
    std::vector<std::string> args;        // after the program path; "@x" is the absolute path of x
    std::string cwd;                      // the launch's folder, under the temporary one
    std::optional<std::string> expected;  // under the temporary folder
  };
  const Case cases[] = {
      {"no arguments", {}, "", std::nullopt},
      {"options skipped, even one naming an image",
       {"--fullscreen", "-opt.png", "-", "@a.png"},
       "",
       "a.png"},
      {"text file, then upper-case image", {"@notes.txt", "@PHOTO.JPG"}, "", "PHOTO.JPG"},
      {"two images: the first", {"@b.png", "@a.png"}, "", "b.png"},
      {"folder named like an image", {"@dir.png"}, "", std::nullopt},
      {"missing file", {"@missing.png"}, "", std::nullopt},
      {"link to nothing", {"@dangling.png"}, "", std::nullopt},
      {"name that is only an extension", {"@.png"}, "", std::nullopt},
      {"empty argument alone", {""}, "", std::nullopt},
      {"empty argument, then image", {"", "a.png"}, "", "a.png"},
      {"relative path with dots", {"sub/../b.png"}, "", "b.png"},
      {"relative to the given folder", {"rel.png"}, "sub", "sub/rel.png"},
      // Our own working directory holds a.png, the launch's folder does not.
      {"not relative to our folder", {"a.png"}, "sub", std::nullopt},
      {"path through a link", {"sub/link.png"}, "", "a.png"},
      // "--" ends the options: a file whose name starts with "-" can still be named.
      {"file named like an option after --", {"--", "-opt.png"}, "", "-opt.png"},
      {"options before --, file after it", {"-x", "--", "-opt.png", "@a.png"}, "", "-opt.png"},
      {"a second -- is a file name", {"--", "--", "-opt.png"}, "", "-opt.png"},
      {"option-like name before -- is still skipped", {"-opt.png", "--"}, "", std::nullopt},
      {"-- alone", {"--"}, "", std::nullopt},
      {"absolute path through a link", {"@sub/link.png"}, "sub", "a.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> args = launch(c.args);
    std::optional<std::string> expected;
    if (c.expected) expected = at(*c.expected);
    EXPECT_EQ(image_arg(args, at(c.cwd)), expected);
  }
}

TEST_F(HandOff, ProgramPathIsNeverTheImage) {
  EXPECT_EQ(image_arg({at("a.png")}, root_.string()), std::nullopt);
  EXPECT_EQ(image_arg({}, root_.string()), std::nullopt);
}

TEST_F(HandOff, OpenArgTakesAnImageElseTheFirstFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after the program path; "@x" is the absolute path of x
    std::string cwd;
    std::optional<std::string> expected;  // under the temporary folder; "" is the folder itself
  };
  const Case cases[] = {
      {"no arguments", {}, "", std::nullopt},
      {"a folder", {"@pics"}, "", "pics"},
      {"a folder named like an image", {"dir.png"}, "", "dir.png"},
      {"an image wins over an earlier folder", {"@pics", "@b.png"}, "", "b.png"},
      {"two folders: the first", {"sub", "pics"}, "", "sub"},
      {"missing and text files skipped", {"missing", "notes.txt", "pics"}, "", "pics"},
      {"relative to the launch's folder", {"."}, "sub", "sub"},
      {"the parent of the launch's folder", {".."}, "sub", ""},
      {"through a link: the folder it leads to", {"pics-link"}, "", "pics"},
      {"options skipped, even one naming a folder", {"-opt", "--x"}, "pics", std::nullopt},
      // The name cannot travel as text; its folder can, and says how many names it could not
      // show.
      {"an image whose name is not UTF-8: its folder",
       {"@pics/\xff\xfe.png", "@dir.png"},
       "",
       "pics"},
      {"relative, not UTF-8", {"\xff\xfe.png"}, "pics", "pics"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> args = launch(c.args);
    std::optional<std::string> expected;
    if (c.expected) expected = c.expected->empty() ? root_.string() : at(*c.expected);
    EXPECT_EQ(open_arg(args, at(c.cwd)), expected);
  }
}

TEST_F(HandOff, StartupFileIsRecordedForMainOnlyWhenThereIsAnImageOrFolder) {
  Pending pending;
  record_startup_file(pending, {"PelloryImageViewer", "notes.txt", "missing.png"}, root_.string());
  EXPECT_EQ(pending.take("main"), std::nullopt);

  record_startup_file(pending, {"PelloryImageViewer", "notes.txt", "dir.png"}, root_.string());
  EXPECT_EQ(startup_file(pending, "main"), "\"" + at("dir.png") + "\"");

  record_startup_file(pending, {"PelloryImageViewer", "sub/link.png"}, root_.string());
  EXPECT_EQ(startup_file(pending, "main"), "\"" + at("a.png") + "\"");
}

TEST(TargetWindow, FocusedElseMainElseAny) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Focus>> windows;
    std::set<std::string> acceptable;  // empty: no window
  };
  const Case cases[] = {
      {"no window", {}, {}},
      {"focused viewer beats main", {{"main", Focus::No}, {"viewer-2", Focus::Yes}}, {"viewer-2"}},
      {"focused main", {{"main", Focus::Yes}, {"viewer-1", Focus::No}}, {"main"}},
      {"nothing focused: main", {{"viewer-1", Focus::No}, {"main", Focus::No}}, {"main"}},
      {"failing query counts as unfocused",
       {{"main", Focus::No}, {"viewer-1", Focus::Fails}},
       {"main"}},
      {"failing main query, focused viewer",
       {{"main", Focus::Fails}, {"viewer-3", Focus::Yes}},
       {"viewer-3"}},
      {"main closed: any other",
       {{"viewer-4", Focus::No}, {"viewer-7", Focus::Fails}},
       {"viewer-4", "viewer-7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWindowOps ops;
    for (const auto& [label, focus] : c.windows) ops.open(label, focus);
    std::optional<std::string> chosen = target_window(ops);
    if (c.acceptable.empty()) {
      EXPECT_EQ(chosen, std::nullopt);
    } else {
      ASSERT_TRUE(chosen.has_value());
      EXPECT_EQ(c.acceptable.count(*chosen), 1u) << *chosen;
    }
  }
}

// The calls that change something, in order; the queries that choose the window are left out.
std::vector<std::string> actions(FakeWindowOps& ops) {
  std::vector<std::string> out;
  for (const std::string& call : ops.calls()) {
    if (call != "labels" && call.rfind("is_focused ", 0) != 0) out.push_back(call);
  }
  return out;
}

TEST_F(HandOff, SecondLaunchInItsCases) {
  const std::string a = at("a.png");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Focus>> windows;
    std::vector<std::string> args;
    std::vector<std::string> expected_actions;
    std::optional<std::string> pending_main;
  };
  const Case cases[] = {
      {"file and window: restore, focus, then the event to that window only",
       {{"main", Focus::No}, {"viewer-1", Focus::Yes}},
       {"a.png"},
       {"restore viewer-1", "focus viewer-1", "emit_to viewer-1 open-file \"" + a + "\""},
       std::nullopt},
      {"file, nothing focused: main",
       {{"main", Focus::No}, {"viewer-1", Focus::No}},
       {"-x", "a.png"},
       {"restore main", "focus main", "emit_to main open-file \"" + a + "\""},
       std::nullopt},
      {"file, no window: waits under main", {}, {"a.png"}, {}, a},
      {"window, no usable file: restore and focus only",
       {{"main", Focus::No}},
       {"missing.png", "notes.txt"},
       {"restore main", "focus main"},
       std::nullopt},
      {"a folder: the event carries it",
       {{"main", Focus::Yes}},
       {"notes.txt", "dir.png"},
       {"restore main", "focus main", "emit_to main open-file \"" + at("dir.png") + "\""},
       std::nullopt},
      {"a folder, no window: waits under main", {}, {"pics-link"}, {}, at("pics")},
      {"neither", {}, {}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWindowOps ops;
    for (const auto& [label, focus] : c.windows) ops.open(label, focus);
    Pending pending;
    std::vector<std::string> argv{"PelloryImageViewer"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    on_second_launch(ops, pending, argv, root_.string());
    EXPECT_EQ(actions(ops), c.expected_actions);
    EXPECT_EQ(pending.take("main"), c.pending_main);
  }
}

TEST_F(HandOff, SecondLaunchGoesOnWhenRestoreAndFocusFail) {
  FakeWindowOps ops;
  ops.open("main");
  ops.failing = {"restore", "focus"};
  Pending pending;
  on_second_launch(ops, pending, {"PelloryImageViewer", "rel.png"}, at("sub"));
  EXPECT_EQ(actions(ops),
            (std::vector<std::string>{"restore main", "focus main",
                                      "emit_to main open-file \"" + at("sub/rel.png") + "\""}));
  EXPECT_EQ(pending.take("main"), std::nullopt);
}

// A page that never decides does not gather launches: past the bound the oldest goes as handed
// over. A decision answers every launch of that file for that window, oldest first.
TEST(HandOffWaits, BoundedPerWindowAndAnsweredInOrder) {
  HandOffWaits waits;
  std::vector<std::string> answered;
  auto answer = [&](std::string name) {
    return [&answered, name](std::optional<std::string> refusal) {
      answered.push_back(name + (refusal ? ": " + *refusal : ": ok"));
    };
  };
  for (std::size_t i = 0; i < HandOffWaits::kPerWindow; ++i) {
    waits.wait("main", i % 2 == 0 ? "/p/a.png" : "/p/b.png", answer("main " + std::to_string(i)));
  }
  waits.wait("viewer-1", "/p/a.png", answer("viewer-1"));
  EXPECT_TRUE(answered.empty());
  waits.wait("main", "/p/a.png", answer("main last"));
  EXPECT_EQ(answered, (std::vector<std::string>{"main 0: ok"}));
  EXPECT_EQ(waits.size(), HandOffWaits::kPerWindow + 1);

  answered.clear();
  waits.decided("main", "/p/a.png", "refused");
  std::vector<std::string> want;
  for (std::size_t i = 2; i < HandOffWaits::kPerWindow; i += 2) {
    want.push_back("main " + std::to_string(i) + ": refused");
  }
  want.push_back("main last: refused");
  EXPECT_EQ(answered, want);
  answered.clear();
  waits.decided("main", "/p/a.png", std::nullopt);
  EXPECT_TRUE(answered.empty()) << "each launch is answered once";
}

}  // namespace
}  // namespace pellory
