// The start-up locks: one holder at a time, free again when its holder goes, and a bounded wait
// for a holder to let go (a lock is the process's own open file, so a second take in this
// process stands for another process).
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "shell/instance_lock.h"

namespace pellory::shell {
namespace {

using namespace std::chrono_literals;

class FileLockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::remove(instance_lock_path(id_).c_str());
    std::remove(start_lock_path(id_).c_str());
  }
  const std::string id_ = "test.pellory.lock" + std::to_string(::getpid());
};

TEST_F(FileLockTest, OneHolderAtATimeAndFreeOnceItGoes) {
  const std::string path = instance_lock_path(id_);
  {
    std::optional<FileLock> first = FileLock::try_take(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(FileLock::try_take(path).has_value()) << "a second start took a held lock";
    // Moved, it is still held.
    FileLock moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(FileLock::try_take(path).has_value());
    // The two locks are two: holding one leaves the other free.
    EXPECT_TRUE(FileLock::try_take(start_lock_path(id_)).has_value());
  }
  EXPECT_TRUE(FileLock::try_take(path).has_value()) << "the lock outlived its holder";
}

TEST_F(FileLockTest, AStartWaitsForTheOneBeforeItButNotForEver) {
  const std::string path = start_lock_path(id_);
  auto held = std::make_optional(*FileLock::try_take(path));
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(FileLock::take_within(path, 100ms).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 100ms);
  // Let go while another waits: the waiter gets it.
  auto waiter = std::async(std::launch::async, [&] { return FileLock::take_within(path, 5s); });
  std::this_thread::sleep_for(50ms);
  held.reset();
  EXPECT_TRUE(waiter.get().has_value());
  // A lock that cannot even be made is no wait at all.
  const auto at = std::chrono::steady_clock::now();
  EXPECT_FALSE(FileLock::take_within("/nonexistent-folder/x.lock", 5s).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - at, 1s);
}

}  // namespace
}  // namespace pellory::shell
