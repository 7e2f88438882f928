// A few worker threads for file-system work that must not run on the UI thread (a folder on a
// slow mount can take minutes to answer). Threads are made on demand, up to a bound, and end
// when no job is left, so an idle program holds none.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace pellory {

// Hands a job to some thread other than the caller's. Tests pass one that runs jobs when told.
using PostJob = std::function<void(std::function<void()> job)>;

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads);

  // Queues `job`; it runs on a worker thread, in the order posted among queued jobs. A job
  // that never returns (a dead mount) holds its thread, never the caller or the other workers
  // beyond the bound. When no thread can be made at all, the job runs on the caller's thread.
  void post(std::function<void()> job);

  // post() as a PostJob; the pool's queue lives as long as any copy or thread uses it.
  PostJob poster() const;

  struct Queue;  // the jobs and the thread count, shared with the threads

 private:
  std::shared_ptr<Queue> queue_;
};

}  // namespace pellory
