// new_window against a fake shell: numbering, the pending entry, the window's configuration and
// its placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/fake_window_ops.h"
#include "lib/app/startup_file.h"
#include "lib/windows/new_window.h"

namespace pellory {
namespace {

using testing::FakeWindowOps;

// The fake's default centre can be worked back from the expected move: window 1 is shifted by 1 x
// 36 on both axes, so 356,166 means the window was first at 320,130.
TEST(NewWindow, FirstWindowIsViewer1WithTheMainWindowsConfiguration) {
  FakeWindowOps ops;
  Pending pending;
  WindowSeq seq;
  Result<std::string> label = new_window(ops, pending, seq, "/photos/a.png");
  ASSERT_TRUE(label.ok()) << label.error();
  // The answer is JSON text, so the quotes are part of the value; the label handed to the shell
  // below is the bare viewer-1.
  EXPECT_EQ(label.value(), "\"viewer-1\"");

  ASSERT_EQ(ops.created().size(), 1u);
  const WindowConfig made = ops.created()[0];
  EXPECT_EQ(made.label, "viewer-1");
  EXPECT_EQ(made.page, "index.html");
  EXPECT_EQ(made.title, "Pellory Image Viewer");
  EXPECT_EQ(std::pair(made.width, made.height), std::pair(1280, 820));
  EXPECT_EQ(std::pair(made.min_width, made.min_height), std::pair(560, 400));
  EXPECT_TRUE(made.centered);

  // The order matters as much as the calls: the open labels are read before a window is asked for,
  // and the position can be read only once the window exists, since the move is worked out from
  // it.
  EXPECT_EQ(ops.calls(),
            (std::vector<std::string>{"labels", "create viewer-1", "outer_position viewer-1",
                                      "set_outer_position viewer-1 356,166"}));
}

TEST(NewWindow, PathIsStoredAsSentBeforeTheWindowExists) {
  FakeWindowOps ops;
  Pending pending;
  WindowSeq seq;
  const std::string sent = "relative/../Not Normalised.PNG";  // not checked or resolved here
  std::optional<std::string> seen_at_create;
  // The hook runs while the shell is being asked for the window, so it sees the registry as a page
  // that starts at once would see it.
  ops.on_create = [&](const WindowConfig& config) {
    seen_at_create = pending.take(config.label);
    // take removes the entry, so it is put back; otherwise the first startup_file below would
    // answer null.
    if (seen_at_create) set_pending(&pending, config.label, *seen_at_create);
  };
  ASSERT_TRUE(new_window(ops, pending, seq, sent).ok());
  EXPECT_EQ(seen_at_create, sent);
  EXPECT_EQ(startup_file(pending, "viewer-1"), "\"" + sent + "\"");
  // The first reading used the entry up, so a second one for the same window gets null.
  EXPECT_EQ(startup_file(pending, "viewer-1"), "null");
}

// Entries are kept by window label, not by path, so the two equal paths stay apart. The window
// without a path still uses up number 1, which is why the paths sit under viewer-2 and viewer-3.
TEST(NewWindow, NullPathMakesNoEntryAndSamePathTwiceMakesTwoEntries) {
  FakeWindowOps ops;
  Pending pending;
  WindowSeq seq;
  ASSERT_TRUE(new_window(ops, pending, seq, std::nullopt).ok());
  ASSERT_TRUE(new_window(ops, pending, seq, "/p/x.png").ok());
  ASSERT_TRUE(new_window(ops, pending, seq, "/p/x.png").ok());
  EXPECT_EQ(startup_file(pending, "viewer-1"), "null");
  EXPECT_EQ(startup_file(pending, "viewer-2"), "\"/p/x.png\"");
  EXPECT_EQ(startup_file(pending, "viewer-3"), "\"/p/x.png\"");
}

TEST(NewWindow, FailedCreationAnswersTheShellsTextAndKeepsItsNumber) {
  FakeWindowOps ops;
  Pending pending;
  WindowSeq seq;
  ops.failing = {"create"};
  ops.create_error = "Gdk: cannot open window";
  Result<std::string> failed = new_window(ops, pending, seq, "/p/lost.png");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Gdk: cannot open window");
  EXPECT_EQ(ops.calls(),
            (std::vector<std::string>{"labels", "create viewer-1"}));  // nothing to place

  ops.failing.clear();
  // The same seq goes on after the failure: number 1 was spent before the shell refused, so this
  // window is number 2.
  Result<std::string> next = new_window(ops, pending, seq, std::nullopt);
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next.value(), "\"viewer-2\"");
  // The entry of the window that never came stays; no later window bears its label.
  EXPECT_EQ(pending.take("viewer-1"), "/p/lost.png");
}

TEST(NewWindow, RefusedWithTheLimitOpenUntilOneCloses) {
  FakeWindowOps ops;
  Pending pending;
  WindowSeq seq;
  ops.open("main");
  // Starts at 1 because main already fills one place: with a limit of 32 this opens viewer-1 to
  // viewer-31, each of which must be accepted.
  for (std::size_t i = 1; i < kMaxOpenWindows; ++i) {
    ASSERT_TRUE(new_window(ops, pending, seq, std::nullopt).ok()) << i;
  }
  ASSERT_EQ(ops.labels().size(), kMaxOpenWindows);

  // Refused at the limit: no number taken, no window asked for, no entry stored.
  const std::size_t made = ops.created().size();
  // Tried three times so that a number lost to a refusal would show: the window accepted later
  // would then be viewer-35 instead of viewer-32.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Result<std::string> refused = new_window(ops, pending, seq, "/p/one-too-many.png");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), too_many_windows_text());
    EXPECT_NE(refused.error().find("32"), std::string::npos) << refused.error();
  }
  EXPECT_EQ(ops.created().size(), made);
  const std::string next = "viewer-" + std::to_string(kMaxOpenWindows);
  EXPECT_EQ(pending.take(next), std::nullopt);

  // One closed: the next call is accepted and takes the next number.
  ops.close("viewer-3");
  Result<std::string> again = new_window(ops, pending, seq, "/p/now.png");
  ASSERT_TRUE(again.ok()) << again.error();
  // The place freed by viewer-3 is used again but its number is not: the count goes on from the
  // last window made.
  EXPECT_EQ(again.value(), "\"" + next + "\"");
  EXPECT_EQ(pending.take(next), "/p/now.png");
}

TEST(NewWindow, PositionFailuresAreIgnored) {
  for (const char* failing : {"outer_position", "set_outer_position"}) {
    SCOPED_TRACE(failing);
    FakeWindowOps ops;
    Pending pending;
    WindowSeq seq;
    ops.failing = {failing};
    Result<std::string> label = new_window(ops, pending, seq, std::nullopt);
    ASSERT_TRUE(label.ok());
    EXPECT_EQ(label.value(), "\"viewer-1\"");
    const auto calls = ops.calls();
    const bool moved =
        std::find(calls.begin(), calls.end(), "set_outer_position viewer-1 356,166") != calls.end();
    // The fake logs a call even when it is set to fail, so a failing move still appears in the
    // list, while a failing position read leaves no move at all.
    EXPECT_EQ(moved, std::string(failing) == "set_outer_position");  // no move without a position
  }
}

// The offset is (n mod 8) x 36 physical pixels: the seam speaks physical pixels and the shell
// converts to its own coordinates with the window's scale factor.
TEST(NewWindow, PlacementStepsFromTheCentreAndReturnsEveryEighthWindow) {
  struct Case {
    std::uint32_t n;
    int offset;
  };
  // For n = 9, 9 mod 8 is 1, so the offset is 36 and the window goes to 676,296. For n = 8 and 16
  // the offset is 0, and the move is still sent, to the centre itself.
  const Case cases[] = {{1, 36}, {7, 252}, {8, 0}, {9, 36}, {16, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n));
    FakeWindowOps ops;
    ops.centred = {640, 260};
    Pending pending;
    // The sequence is seeded with the last number given out, so the next window gets number n.
    WindowSeq seq(c.n - 1);
    ASSERT_TRUE(new_window(ops, pending, seq, std::nullopt).ok());
    const std::string label = "viewer-" + std::to_string(c.n);
    EXPECT_EQ(ops.calls().back(), "set_outer_position " + label + " " +
                                      std::to_string(640 + c.offset) + "," +
                                      std::to_string(260 + c.offset));
  }
}

TEST(NewWindow, ConcurrentCallsEachGetTheirOwnNumberAndEntry) {
  FakeWindowOps ops;
  ops.keep_created_open = false;  // far more calls than open windows are allowed
  Pending pending;
  WindowSeq seq;
  constexpr int kThreads = 8, kCalls = 50;
  // Sized before the threads start, and each thread appends only to its own list, so the results
  // need no lock.
  std::vector<std::vector<std::pair<std::string, std::string>>> made(kThreads);  // label, path
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        std::string path = "/p/" + std::to_string(t) + "-" + std::to_string(i) + ".png";
        Result<std::string> label = new_window(ops, pending, seq, path);
        // A failed call is left out here and shows up after the join as a list shorter than
        // kCalls.
        if (label.ok()) made[t].emplace_back(label.value(), path);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> labels;
  for (const auto& per_thread : made) {
    ASSERT_EQ(per_thread.size(), static_cast<std::size_t>(kCalls));
    for (const auto& [label, path] : per_thread) {
      labels.insert(label);
      // label is JSON text: strip its quotes to get the registry key
      EXPECT_EQ(pending.take(label.substr(1, label.size() - 2)), path) << label;
    }
  }
  // 8 threads of 50 calls must give 400 different labels; a number handed out twice would make the
  // set smaller.
  EXPECT_EQ(labels.size(), static_cast<std::size_t>(kThreads * kCalls));
  EXPECT_EQ(labels.count("\"viewer-1\""), 1u);
  EXPECT_EQ(labels.count("\"viewer-" + std::to_string(kThreads * kCalls) + "\""), 1u);
  EXPECT_EQ(ops.created().size(), static_cast<std::size_t>(kThreads * kCalls));
}

}  // namespace
}  // namespace pellory
