/*
 * Keeps the waiting jobs in one mutex-guarded deque, appended at the back: taking from the back
 * gives the newest, while a withdrawal searches from the front and so finds the oldest match.
 */
#include "images/job_queue.h"

#include <algorithm>
#include <utility>

namespace pellory::images {

void JobQueue::push(QueuedJob job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
}

std::optional<QueuedJob> JobQueue::take() {
  std::lock_guard lock(mutex_);
  if (jobs_.empty()) return std::nullopt;
  QueuedJob job = std::move(jobs_.back());
  jobs_.pop_back();
  return job;
}

std::optional<QueuedJob> JobQueue::withdraw(std::uintptr_t owner, std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const QueuedJob& job) {
    return job.owner == owner && job.key == key;
  });
  if (it == jobs_.end()) return std::nullopt;
  // Moved out first, since the erase destroys the element.
  QueuedJob job = std::move(*it);
  jobs_.erase(it);
  return job;
}

std::size_t JobQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

}  // namespace pellory::images
