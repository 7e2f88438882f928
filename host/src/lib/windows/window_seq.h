// The counter that numbers the windows made by new_window ("viewer-1", "viewer-2", ...).
#pragma once

#include <atomic>
#include <cstdint>

namespace pellory {

class WindowSeq {
 public:
  // The next number: 1 for the first call. Wraps to 0 after 4294967295, like any uint32.
  std::uint32_t next() { return count_.fetch_add(1, std::memory_order_seq_cst) + 1; }

  // Only for tests that need to reach the wrap-around without four billion calls.
  explicit WindowSeq(std::uint32_t start = 0) : count_(start) {}

 private:
  std::atomic<std::uint32_t> count_;
};

}  // namespace pellory
