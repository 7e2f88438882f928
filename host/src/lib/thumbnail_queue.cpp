/*
 * Holds waiting thumbnail jobs in order of arrival under one mutex. Workers take from the back and
 * withdrawals search from the front, so with A, B, A waiting, take gives the second A and withdraw
 * the first. A job leaves the queue under the lock and is handed to one caller, who calls run or
 * refuse after the lock is released.
 */
#include "lib/thumbnail_queue.h"

#include <algorithm>
#include <utility>

#include "lib/file_url.h"
#include "lib/rendition_query.h"

namespace pellory {

void ThumbnailQueue::push(ThumbnailJob job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
}

std::optional<ThumbnailJob> ThumbnailQueue::take() {
  std::lock_guard lock(mutex_);
  if (jobs_.empty()) return std::nullopt;
  ThumbnailJob job = std::move(jobs_.back());
  jobs_.pop_back();
  return job;
}

std::optional<ThumbnailJob> ThumbnailQueue::withdraw(std::uintptr_t owner, std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const ThumbnailJob& job) {
    return job.owner == owner && job.key == key;
  });
  if (it == jobs_.end()) return std::nullopt;
  ThumbnailJob job = std::move(*it);
  jobs_.erase(it);
  return job;
}

std::size_t ThumbnailQueue::waiting() const {
  std::lock_guard lock(mutex_);
  // The count may be out of date once the lock is released.
  return jobs_.size();
}

std::optional<std::string> thumbnail_request_key(std::string_view url) {
  const auto path = file_url_path(url);
  if (!path) return std::nullopt;
  const auto box = rendition_box(url);
  if (!box || !box.value()) return std::nullopt;
  const ImageSize size = *box.value();
  if (std::max(size.width, size.height) > kThumbnailBox) return std::nullopt;
  return std::to_string(size.width) + 'x' + std::to_string(size.height) + ' ' + *path;
}

}  // namespace pellory
