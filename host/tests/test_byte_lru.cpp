// The byte-bounded cache of encoded thumbnails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/byte_lru.h"

namespace pellory {
namespace {

using Cache = ByteLru<std::string>;

// The byte count is given to put separately, so a one-letter text can stand for a 40-byte entry.
std::shared_ptr<const std::string> text(std::string s) {
  return std::make_shared<const std::string>(std::move(s));
}

TEST(ByteLru, DropsTheLeastRecentlyUsedToStayWithinItsBytes) {
  Cache cache(100);
  cache.put("a", text("A"), 40);
  cache.put("b", text("B"), 40);
  ASSERT_TRUE(cache.get("a"));  // "a" is now more recent than "b"
  // 120 bytes would exceed 100, so one entry goes: "b", since the get above refreshed "a".
  cache.put("c", text("C"), 40);
  EXPECT_EQ(cache.get("b"), nullptr);
  EXPECT_EQ(*cache.get("a"), "A");
  EXPECT_EQ(*cache.get("c"), "C");
  EXPECT_EQ(cache.used_bytes(), 80u);
}

TEST(ByteLru, ReplacingAKeyCountsItsBytesOnce) {
  Cache cache(100);
  cache.put("a", text("old"), 60);
  // If the old 60 bytes still counted, the total would be 130; they come off first, leaving 70.
  cache.put("a", text("new"), 70);
  EXPECT_EQ(cache.used_bytes(), 70u);
  EXPECT_EQ(*cache.get("a"), "new");
}

TEST(ByteLru, AValueLargerThanTheCacheIsNotKeptAndEvictsNothing) {
  Cache cache(100);
  cache.put("a", text("A"), 50);
  // One byte over the whole bound, so dropping "a" could not make room for it.
  cache.put("huge", text("H"), 101);
  EXPECT_EQ(cache.get("huge"), nullptr);
  EXPECT_TRUE(cache.get("a"));
  EXPECT_EQ(cache.used_bytes(), 50u);
}

TEST(ByteLru, AValueHandedOutOutlivesItsEviction) {
  Cache cache(10);
  cache.put("a", text("A"), 10);
  auto held = cache.get("a");
  // This needs all 10 bytes and pushes "a" out, but `held` still shares ownership of the string.
  cache.put("b", text("B"), 10);
  EXPECT_EQ(cache.get("a"), nullptr);
  EXPECT_EQ(*held, "A");
}

TEST(ByteLru, ManyThreadsStayWithinTheBound) {
  Cache cache(1000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 2000; ++i) {
        // The threads collide on 50 keys of 30 to 69 bytes each. All 50 would need at least 1500
        // bytes, so eviction runs alongside the puts and gets.
        const std::string key = std::to_string((i * 7 + t) % 50);
        cache.put(key, text(key), 30 + i % 40);
        cache.get(std::to_string(i % 50));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_LE(cache.used_bytes(), 1000u);
}

}  // namespace
}  // namespace pellory
