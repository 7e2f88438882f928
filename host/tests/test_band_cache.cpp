// The cache of decoded bands: one decode for threads that ask for the same band at once, errors
// not kept, and the byte budget.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lib/pictures/band_cache.h"

namespace pellory {
namespace {

using Cache = BandCache<std::string>;
std::size_t length(const std::string& s) {
  return s.size();
}

TEST(BandCache, ThreadsAskingTogetherShareOneMaking) {
  Cache cache(1 << 20, length);
  std::atomic<int> made{0};
  std::vector<std::thread> threads;
  std::vector<std::string> got(6);
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      auto r = cache.get("band", [&]() -> Result<std::string> {
        ++made;
        // Long enough for the other threads to arrive while it is being made.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return std::string("pixels");
      });
      got[i] = r ? *r.value() : r.error();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(made.load(), 1);
  for (const auto& g : got) EXPECT_EQ(g, "pixels");
}

TEST(BandCache, AFailureIsNotKeptAndTheBudgetHolds) {
  Cache cache(10, length);
  int made = 0;
  const auto fail = [&]() -> Result<std::string> {
    ++made;
    return Error{"damaged"};
  };
  EXPECT_FALSE(cache.get("a", fail));
  EXPECT_FALSE(cache.get("a", fail));
  EXPECT_EQ(made, 2);  // tried again
  const auto value = [&](std::string v) {
    return [&made, v]() -> Result<std::string> {
      ++made;
      return v;
    };
  };
  made = 0;
  ASSERT_TRUE(cache.get("a", value("aaaaaa")));
  ASSERT_TRUE(cache.get("a", value("other")));  // kept: not made again
  EXPECT_EQ(made, 1);
  ASSERT_TRUE(cache.get("b", value("bbbbbb")));  // 12 bytes in all: "a" goes
  EXPECT_LE(cache.used_bytes(), 10u);
  EXPECT_EQ(*cache.get("a", value("new")).value(), "new");
  EXPECT_EQ(made, 3);
}

}  // namespace
}  // namespace pellory
