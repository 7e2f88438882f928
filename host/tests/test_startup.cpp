// The start-up routine against a fake shell: the order in which the host's parts are registered,
// what the registered handlers do once the loop runs, the context handed to the shell, and the
// fatal failures.
#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_app.h"
#include "lib/app/app_config.h"
#include "lib/app/startup.h"
#include "lib/base/json_string.h"
#include "lib/windows/new_window.h"
#include "lib/windows/pending.h"
#include "lib/windows/window_seq.h"
#include "temp_tree.h"

namespace pellory {
namespace {

using testing::FakeBuilder;

// The whole log is compared, so a part left out, moved or registered twice fails the test too.
// Pending is handed over before the setup step and the commands are registered, since both work on
// it.
TEST(Startup, RegistersTheHostsPartsInTheirFixedOrderThenBuildsAndRuns) {
  FakeBuilder b;
  // A value other than the 0 of a normal run shows that start() passes on what the shell's run
  // returned.
  b.exit_code = 7;
  EXPECT_EQ(start(b, {}), 7);
  EXPECT_EQ(b.log,
            (std::vector<std::string>{"single_instance", "file_dialog", "manage Pending",
                                      "manage WindowSeq", "commands", "setup", "build", "run"}));
}

// A real image in a temporary folder, for the handlers that look at the file system.
class StartupHandlers : public ::testing::Test {
 protected:
  // Only register_parts() runs here, without build or run, so that each test calls the registered
  // handlers itself. The one-byte file is no valid PNG, yet the tests expect it to be taken:
  // nothing here depends on its contents.
  void SetUp() override {
    dir_ = tree_.root();
    image_ = (dir_ / "photo.png").string();
    std::ofstream(image_) << "x";
    register_parts(b_);
  }
  // Declared before the builder and so destroyed after it: the tree object outlives the handlers
  // that were given paths inside it.
  testing::TempTree tree_;
  FakeBuilder b_;
  std::filesystem::path dir_;
  std::string image_;
};

// The program's own path and the flag must be passed over, and the first real file filed under the
// label "main".
TEST_F(StartupHandlers, TheSetupStepRecordsTheCommandLinesImageForMain) {
  ASSERT_TRUE(b_.setup_step);
  b_.setup_step(b_, {"/usr/bin/PelloryImageViewer", "--flag", image_}, dir_.string());
  Pending* pending = b_.app_state.get<Pending>();
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->take("main"), image_);
}

// Argument 0 is the program itself and must not be recorded as an image.
TEST_F(StartupHandlers, TheSetupStepWithoutAnImageRecordsNothing) {
  b_.setup_step(b_, {"/usr/bin/PelloryImageViewer"}, dir_.string());
  EXPECT_EQ(b_.app_state.get<Pending>()->take("main"), std::nullopt);
}

// The answers are compared right after the calls, so the handler has to answer within each call
// here.
TEST_F(StartupHandlers, TheCommandHandlerHandsMainItsRecordedImageOnce) {
  ASSERT_TRUE(b_.command_handler);
  b_.setup_step(b_, {"/usr/bin/PelloryImageViewer", image_}, dir_.string());
  std::vector<std::string> answers;
  auto ask = [&](const char* label) {
    b_.command_handler(b_, CommandCall{label, "startup_file", "{}"}, [&](Result<std::string> r) {
      answers.push_back(r.ok() ? r.value() : "error: " + r.error());
    });
  };
  // Another window asks first: it gets null, and its asking must not use up the record that main
  // collects next. The second request by main finds the record already taken.
  ask("viewer-1");
  ask("main");
  ask("main");
  EXPECT_EQ(answers, (std::vector<std::string>{"null", "\"" + image_ + "\"", "null"}));
}

// Two windows are open, so an event sent to both, or to the wrong one, would show in the list of
// calls.
TEST_F(StartupHandlers, ASecondLaunchSendsItsImageToTheChosenWindowOnly) {
  ASSERT_TRUE(b_.second_launch);
  b_.ops.open("main");
  b_.ops.open("viewer-1");
  // The null last argument is a launch for which nobody waits for an answer; the handler has to
  // accept that.
  b_.second_launch(b_, {"/usr/bin/PelloryImageViewer", image_}, dir_.string(), nullptr);
  std::vector<std::string> acts;
  for (const std::string& c : b_.ops.calls()) {
    // A match of rfind at position 0 means "starts with". Other calls the fake recorded, such as
    // questions about its windows, do not matter here.
    if (c.rfind("restore", 0) == 0 || c.rfind("focus", 0) == 0 || c.rfind("emit_to", 0) == 0) {
      acts.push_back(c);
    }
  }
  // The order counts as well: the window is restored and focused before it is told to open the
  // file.
  EXPECT_EQ(acts, (std::vector<std::string>{"restore main", "focus main",
                                            "emit_to main open-file \"" + image_ + "\""}));
}

// No window was opened on the fake, so there is no page to send an event to. The image goes where
// main's startup_file request will find it.
TEST_F(StartupHandlers, ASecondLaunchWithNoWindowLeavesTheImageForMain) {
  b_.second_launch(b_, {"/usr/bin/PelloryImageViewer", image_}, dir_.string(), nullptr);
  EXPECT_EQ(b_.app_state.get<Pending>()->take("main"), image_);
}

// A later launch is answered at once, unless every window slot is taken: then the page it went to
// may ask for a new window and be refused, and the launch waits for that page's decision about
// its file. Decisions of another window or about another file do not answer it.
TEST_F(StartupHandlers, ALaunchAtTheWindowLimitIsAnsweredByItsPagesDecision) {
  struct Call {
    const char* label;
    const char* command;
    bool this_file;  // about the launch's file, else another one
  };
  // The field open counts main as well, and page holds the calls made after the launch arrived. A
  // refusal of nullopt has two readings, opened or not answered yet, which is why answered is a
  // field of its own.
  struct Case {
    const char* name;
    std::size_t open;
    std::vector<Call> page;
    bool answered;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {"below the limit: at once", kMaxOpenWindows - 1, {}, true, std::nullopt},
      {"at the limit, no decision yet: waits", kMaxOpenWindows, {}, false, std::nullopt},
      {"at the limit, a new window asked for: refused",
       kMaxOpenWindows,
       {{"main", "new_window", true}},
       true,
       too_many_windows_text()},
      {"at the limit, opened in place",
       kMaxOpenWindows,
       {{"main", "list_images", true}},
       true,
       std::nullopt},
      {"at the limit, other windows and other files decide nothing",
       kMaxOpenWindows,
       {{"viewer-1", "new_window", true},
        {"viewer-1", "list_images", true},
        {"main", "new_window", false},
        {"main", "list_images", false}},
       false,
       std::nullopt},
  };
  // This file exists too, so a decision about it is ignored because it is another file and not
  // because it is missing.
  const std::string other = (dir_ / "other.png").string();
  std::ofstream(other) << "x";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBuilder b;
    register_parts(b);
    b.ops.open("main");
    // Counting starts at 1 because main is already open: for c.open equal to 3 this would add
    // viewer-1 and viewer-2.
    for (std::size_t i = 1; i < c.open; ++i) b.ops.open("viewer-" + std::to_string(i));
    int answers = 0;
    std::optional<std::string> refusal;
    b.second_launch(b, {"/usr/bin/PelloryImageViewer", image_}, dir_.string(),
                    [&](std::optional<std::string> r) {
                      ++answers;
                      refusal = std::move(r);
                    });
    for (const Call& call : c.page) {
      // The path goes through json_string so that the arguments stay valid JSON whatever the
      // temporary folder is called.
      const std::string args = "{\"path\":" + json_string(call.this_file ? image_ : other) + "}";
      b.command_handler(b, CommandCall{call.label, call.command, args}, [](Result<std::string>) {});
    }
    // A counter and not a flag, so that a launch answered twice fails as well.
    EXPECT_EQ(answers, c.answered ? 1 : 0);
    EXPECT_EQ(refusal, c.refusal);
    // The file reached the window either way, and only it.
    std::vector<std::string> sent;
    for (const std::string& call : b.ops.calls()) {
      if (call.rfind("emit_to", 0) == 0) sent.push_back(call);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"emit_to main open-file " + json_string(image_)}));
  }
}

// The decode of the command line's image must not wait for the single-instance check, which the
// shell makes at the end of build(): the early step hands the image over inside build().
TEST(Startup, TheCommandLinesImageIsPreparedInsideBuild) {
  testing::TempTree tree;
  const std::filesystem::path root = tree.root();
  const std::string image = (root / "photo.jpg").string();
  std::ofstream(image) << "x";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> prepared_in_build;
  };
  // The arguments follow the program's path, which is added below. A path with no file behind it
  // prepares nothing, just as an empty command line does.
  const Case cases[] = {
      {{image}, {image}},
      {{"--flag", image}, {image}},
      {{}, {}},
      {{(root / "missing.jpg").string()}, {}},
  };
  for (const Case& c : cases) {
    FakeBuilder b;
    std::vector<std::string> argv{"/usr/bin/PelloryImageViewer"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    b.launch = Launch{argv, root.string()};
    EXPECT_EQ(start(b, {}), 0);
    // The start-up preparation offers the same image again from a worker: wait for it, so that
    // no call reaches the builder after it is gone.
    const std::size_t expected = c.prepared_in_build.size() * 2;
    // At most 500 rounds of 2 ms, about one second; if the worker's offer has not come by then,
    // the size check at the end fails. With nothing expected the loop ends in its first round.
    for (int i = 0; i < 500; ++i) {
      std::lock_guard lock(b.prepared_mutex);
      if (b.prepared.size() >= expected) break;
      usleep(2000);
    }
    std::lock_guard lock(b.prepared_mutex);
    std::vector<std::string> in_build;
    // The fake notes for each offer whether build() was still running, which separates the early
    // step's offer from the worker's.
    for (const auto& [path, during_build] : b.prepared) {
      if (during_build) in_build.push_back(path);
    }
    EXPECT_EQ(in_build, c.prepared_in_build) << ::testing::PrintToString(c.args);
    EXPECT_EQ(b.prepared.size(), expected) << ::testing::PrintToString(c.args);
  }
}

TEST(Startup, HandsTheShellTheApplicationsContext) {
  static const unsigned char bytes[] = {1, 2, 3};
  static const EmbeddedResource page[] = {{"/index.html", 9, bytes}};
  FakeBuilder b;
  start(b, page);
  ASSERT_TRUE(b.built);
  const AppContext& c = *b.built;
  EXPECT_EQ(c.version, "0.4.0");
  EXPECT_EQ(c.identifier, "app.pellory.imageviewer");
  EXPECT_EQ(c.main_window.label, "main");
  EXPECT_EQ(c.main_window.page, "index.html");
  EXPECT_EQ(c.main_window.title, "Pellory Image Viewer");
  EXPECT_EQ(std::make_pair(c.main_window.width, c.main_window.height), std::make_pair(1280, 820));
  EXPECT_EQ(std::make_pair(c.main_window.min_width, c.main_window.min_height),
            std::make_pair(560, 400));
  EXPECT_TRUE(c.main_window.centered);
  // The policy is compared whole, so any loosened directive shows here. Inline styles are allowed
  // but inline scripts are not, and pellory-file: may supply images and fetched data but no
  // script.
  EXPECT_EQ(
      c.csp,
      "default-src 'self'; img-src 'self' pellory-file: blob: data:; "
      "connect-src 'self' pellory-file:; style-src 'self' 'unsafe-inline'; script-src 'self'");
  // An assertion that stops the test, because the next line indexes the table.
  ASSERT_EQ(c.page.table().size(), 1u);
  EXPECT_EQ(c.page.table()[0].path, "/index.html");
  EXPECT_EQ(c.permissions.page_origin, "pellory://app");
}

TEST(Startup, PermissionSetGrantsMainAndViewerWindowsOnly) {
  FakeBuilder b;
  start(b, {});
  const PermissionSet& p = b.built->permissions;
  struct Case {
    const char* label;
    bool granted;
  };
  // The rule is the exact label "main" or the prefix "viewer-", with case observed. The prefix
  // alone, "viewer-", is enough, while "xviewer-1" fails because the match starts at the first
  // character.
  for (const Case& c : {Case{"main", true}, Case{"viewer-1", true}, Case{"viewer-12", true},
                        Case{"viewer-", true}, Case{"Main", false}, Case{"main2", false},
                        Case{"viewer", false}, Case{"xviewer-1", false}, Case{"", false}}) {
    EXPECT_EQ(p.grants_window(c.label), c.granted) << c.label;
  }
}

TEST(Startup, TheContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  pthread_t caller = pthread_self();
  bool other_thread = false;
  size_t stack = 0;
  // The locals are captured by reference and read right after the call, so run_on_thread() must
  // not return before the function has finished.
  Result<void> r = run_on_thread(kContextStackBytes, [&] {
    other_thread = !pthread_equal(caller, pthread_self());
    pthread_attr_t attr;
    // A failed assertion leaves only this lambda; stack then stays 0 and the size check below
    // fails as well.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(kContextStackBytes, 8u * 1024 * 1024);
  // At least and not exactly, since the system may give a thread more than was asked for.
  EXPECT_GE(stack, kContextStackBytes);
}

TEST(Startup, AThreadThatCannotBeMadeReportsTheSystemsReason) {
  bool ran = false;
  Result<void> r = run_on_thread(1, [&] { ran = true; });  // below the system's minimum
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(ran);
  EXPECT_EQ(r.error(), "Invalid argument (os error 22)");
}

using StartupDeathTest = ::testing::Test;

// The third argument replaces the stack size, and 1 byte is too small for any thread. The message
// names 8MiB all the same, as its text is fixed. Death tests run the statement in a child process,
// so the test run itself goes on.
TEST_F(StartupDeathTest, NoContextThreadIsFatalWithItsMessage) {
  FakeBuilder b;
  EXPECT_DEATH(start(b, {}, 1),
               "^unable to create thread with 8MiB stack: Invalid argument \\(os error 22\\)\n$");
}

// The text after the colon is the build's own error, passed on unchanged.
TEST_F(StartupDeathTest, AFailedBuildIsFatalWithTheShellsMessage) {
  FakeBuilder b;
  b.build_result = Error{"no display"};
  EXPECT_DEATH(start(b, {}), "^fakeshell 앱 초기화 실패: no display\n$");
}

// EXPECT_DEATH would accept any exit code other than 0; this form insists on the abort signal.
TEST_F(StartupDeathTest, AFatalFailureEndsTheProcessAbnormally) {
  EXPECT_EXIT(fatal("boom"), ::testing::KilledBySignal(SIGABRT), "^boom\n$");
}

}  // namespace
}  // namespace pellory
