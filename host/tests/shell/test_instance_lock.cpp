// The instance lock: one holder at a time, free again when its holder goes (the lock is the
// process's own open file, so a second take in this process stands for another process).
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "shell/instance_lock.h"

namespace pellory::shell {
namespace {

TEST(InstanceLock, OneHolderAtATimeAndFreeOnceItGoes) {
  const std::string id = "test.pellory.lock" + std::to_string(::getpid());
  {
    std::optional<InstanceLock> first = InstanceLock::take(id);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(InstanceLock::take(id).has_value()) << "a second start took a held lock";
    // Moved, it is still held.
    InstanceLock moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(InstanceLock::take(id).has_value());
  }
  EXPECT_TRUE(InstanceLock::take(id).has_value()) << "the lock outlived its holder";
  std::remove((std::string(g_get_user_runtime_dir()) + "/" + id + ".lock").c_str());
}

}  // namespace
}  // namespace pellory::shell
