// A job poster whose jobs wait until the test runs them, in any order it likes: the worker pool's
// stand-in for the tests of listings and of the start-up preparation.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

#include "lib/base/worker_pool.h"

namespace pellory::testing {

class ManualJobs {
 public:
  PostJob poster() {
    return [this](std::function<void()> job) { jobs_.push_back(std::move(job)); };
  }
  std::size_t size() const { return jobs_.size(); }
  void run(std::size_t i) {
    auto job = std::move(jobs_.at(i));
    jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
    job();
  }
  // Jobs posted while these run are run too, after the ones already waiting.
  void run_all() {
    while (!jobs_.empty()) run(0);
  }

 private:
  std::deque<std::function<void()>> jobs_;
};

}  // namespace pellory::testing
