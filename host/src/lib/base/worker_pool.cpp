#include "lib/base/worker_pool.h"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace pellory {

struct WorkerPool::Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> jobs;
  std::size_t threads = 0;
  std::size_t max_threads = 1;
};

namespace {

// Takes jobs until the queue is empty, then ends. The queue outlives the pool object: threads
// are detached, so quitting never waits for a folder that does not answer.
void drain(const std::shared_ptr<WorkerPool::Queue>& queue);

void post_to(const std::shared_ptr<WorkerPool::Queue>& queue, std::function<void()> job) {
  {
    std::lock_guard lock(queue->mutex);
    queue->jobs.push_back(std::move(job));
    if (queue->threads >= queue->max_threads) return;
    ++queue->threads;
  }
  try {
    std::thread([queue] { drain(queue); }).detach();
  } catch (const std::system_error&) {
    std::function<void()> inline_job;
    {
      std::lock_guard lock(queue->mutex);
      --queue->threads;
      // With a worker still running, the job waits for it; with none, nothing else would run it.
      if (queue->threads > 0 || queue->jobs.empty()) return;
      inline_job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    inline_job();
  }
}

void drain(const std::shared_ptr<WorkerPool::Queue>& queue) {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->jobs.empty()) {
        --queue->threads;
        return;
      }
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    job();
  }
}

}  // namespace

WorkerPool::WorkerPool(std::size_t max_threads) : queue_(std::make_shared<Queue>()) {
  queue_->max_threads = max_threads == 0 ? 1 : max_threads;
}

void WorkerPool::post(std::function<void()> job) {
  post_to(queue_, std::move(job));
}

PostJob WorkerPool::poster() const {
  return [queue = queue_](std::function<void()> job) { post_to(queue, std::move(job)); };
}

}  // namespace pellory
