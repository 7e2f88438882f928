// The folder watch on a real folder with GIO's inotify monitor: one update per burst, renames
// followed, hidden scratch files ignored, the folder's own removal reported.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../temp_tree.h"
#include "shell/folder_watch.h"

namespace pellory::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

struct Update {
  std::string dir;
  std::vector<std::pair<std::string, std::string>> renamed;
  Steady::time_point at;
};

class FolderWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tree_.root(); }
  void TearDown() override { watch_.reset(); }

  void start() {
    watch_ =
        std::make_unique<FolderWatch>(dir_, [this](const std::string& dir, const auto& renamed) {
          updates_.push_back({dir, renamed, Steady::now()});
        });
    ASSERT_TRUE(watch_->watching());
  }

  // Runs the main loop for `span`, or until `count` updates came when count > 0.
  void run_for(std::chrono::milliseconds span, std::size_t count = 0) {
    const auto end = Steady::now() + span;
    while (Steady::now() < end && (count == 0 || updates_.size() < count)) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(2000);
    }
  }

  void write(const std::string& name, const std::string& bytes = "\x89PNG....") {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  pellory::testing::TempTree tree_;
  fs::path dir_;
  std::unique_ptr<FolderWatch> watch_;
  std::vector<Update> updates_;
};

TEST_F(FolderWatchTest, AThousandFilesWrittenAtOnceAreOneUpdate) {
  start();
  const auto begin = Steady::now();
  for (int i = 0; i < 1000; ++i) write("img" + std::to_string(i) + ".png");
  const auto written = Steady::now();
  run_for(5s, 1);
  ASSERT_EQ(updates_.size(), 1u);
  // Nothing more trickles in after the one update.
  run_for(1500ms);
  EXPECT_EQ(updates_.size(), 1u);
  EXPECT_EQ(updates_[0].dir, dir_.string());
  const auto ms = [](auto d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  };
  // Reported for the note: how long the writing took and how long after it the update came.
  std::printf("[ figures  ] 1000 files written in %lld ms; the one update %lld ms after the last\n",
              static_cast<long long>(ms(written - begin)),
              static_cast<long long>(ms(updates_[0].at - written)));
  EXPECT_GE(updates_[0].at - written, 100ms) << "it waits for the burst to end";
}

TEST_F(FolderWatchTest, RenamesComeWithTheUpdateInOrder) {
  write("b.png");
  write(".part-123");
  start();
  g_rename((dir_ / "b.png").c_str(), (dir_ / "x.png").c_str());
  g_rename((dir_ / "x.png").c_str(), (dir_ / "y.png").c_str());
  g_rename((dir_ / ".part-123").c_str(), (dir_ / "new.png").c_str());  // renamed into place
  run_for(5s, 1);
  run_for(500ms);
  ASSERT_EQ(updates_.size(), 1u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {(dir_ / "b.png").string(), (dir_ / "x.png").string()},
      {(dir_ / "x.png").string(), (dir_ / "y.png").string()},
      {(dir_ / ".part-123").string(), (dir_ / "new.png").string()},
  };
  EXPECT_EQ(updates_[0].renamed, want);
}

TEST_F(FolderWatchTest, EachKindOfChangeThatShowsIsReportedAndHiddenScratchIsNot) {
  write("a.png");
  write("gone.png");
  start();
  struct Case {
    const char* what;
    std::function<void()> act;
    bool reported;
  };
  const Case cases[] = {
      {"hidden scratch file", [&] { write(".~lock.notes#"); }, false},
      {"image written in place", [&] { write("c.png"); }, true},
      {"image removed", [&] { g_unlink((dir_ / "gone.png").c_str()); }, true},
      {"sub-folder made", [&] { g_mkdir((dir_ / "sub").c_str(), 0700); }, true},
      {"sub-folder removed", [&] { g_rmdir((dir_ / "sub").c_str()); }, true},
      {"image rewritten", [&] { write("a.png", "\x89PNG longer than before"); }, true},
      {"time stamps only", [&] { g_utime((dir_ / "a.png").c_str(), nullptr); }, false},
  };
  for (const Case& c : cases) {
    updates_.clear();
    c.act();
    run_for(c.reported ? 5000ms : 800ms, 1);
    run_for(300ms);
    EXPECT_EQ(updates_.size(), c.reported ? 1u : 0u) << c.what;
  }
}

TEST_F(FolderWatchTest, TheFolderItselfRemovedIsReported) {
  write("a.png");
  start();
  fs::remove_all(dir_);
  run_for(5s, 1);
  EXPECT_GE(updates_.size(), 1u);
}

TEST_F(FolderWatchTest, NothingIsReportedOnceTheWatchIsGone) {
  start();
  write("a.png");
  watch_.reset();  // the window moved to another folder, or closed, before the burst ended
  run_for(800ms);
  EXPECT_TRUE(updates_.empty());
}

// A change the watch could not see (made before it began) is reported like a seen one: once,
// after the quiet, with no renames; and changes seen meanwhile join the same update.
TEST_F(FolderWatchTest, AChangeBeforeTheWatchIsOneUpdateWithWhatFollowsIt) {
  start();
  watch_->changed_unseen();
  write("late.png");
  run_for(3s, 1);
  ASSERT_EQ(updates_.size(), 1u);
  EXPECT_EQ(updates_[0].dir, dir_.string());
  EXPECT_TRUE(updates_[0].renamed.empty());
  run_for(800ms);
  EXPECT_EQ(updates_.size(), 1u);
}

}  // namespace
}  // namespace pellory::shell
