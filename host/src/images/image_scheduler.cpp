/*
 * Runs image jobs on detached threads that are made on demand and end when idle. post() queues a
 * job in its lane and, within the limits, wakes or starts a thread; work() takes the next job
 * allowed to start, counts it, runs it and uncounts it. Queues and counters live in a State
 * guarded by one mutex, which is free while a job runs; each thread shares ownership of that
 * State. Destruction drops what still waits and blocks until the last thread has left.
 */
#include "images/image_scheduler.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "images/job_queue.h"

namespace pellory::images {

namespace {

// A thread with nothing to do for this long ends: an idle program holds none.
constexpr auto kIdleEnd = std::chrono::seconds(5);

// index_of() uses a Lane's numeric value as an index into an array of this size, so every Lane
// value must stay below it.
constexpr std::size_t kLanes = 5;

std::size_t index_of(Lane lane) {
  return static_cast<std::size_t>(lane);
}

}  // namespace

struct ImageScheduler::State {
  explicit State(SchedulerLimits l) : limits(l) {}

  const SchedulerLimits limits;
  mutable std::mutex mutex;
  std::condition_variable changed;   // a job came or ended, or closing
  std::condition_variable all_gone;  // the last thread ended
  std::array<JobQueue, kLanes> queues;
  std::size_t decoding = 0;
  std::size_t thumbnailing = 0;
  std::size_t ahead = 0;
  std::size_t opening = 0;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool closing = false;

  bool may_start(Lane lane) const {
    switch (lane) {
      case Lane::Files:
        return opening < limits.files;
      case Lane::Thumbnail:
        return decoding < limits.decodes && thumbnailing < limits.thumbnails;
      case Lane::Ahead:
        return decoding < limits.decodes && ahead < limits.ahead;
      case Lane::Shown:
      case Lane::Neighbour:
        return decoding < limits.decodes;
    }
    return false;
  }

  // Lanes in the order they are served; opening files never waits behind decodes.
  static constexpr std::array<Lane, kLanes> kOrder{Lane::Files, Lane::Shown, Lane::Neighbour,
                                                   Lane::Thumbnail, Lane::Ahead};

  bool runnable() const {
    for (Lane lane : kOrder) {
      if (queues[index_of(lane)].waiting() > 0 && may_start(lane)) return true;
    }
    return false;
  }

  struct Taken {
    Lane lane;
    QueuedJob job;
  };

  // Under the mutex: the next job allowed to start, counted as running.
  std::optional<Taken> take() {
    // A lane at its limit is passed over, not waited for: with all decodes busy, a Files job can
    // still start.
    for (Lane lane : kOrder) {
      if (!may_start(lane)) continue;
      if (auto job = queues[index_of(lane)].take()) {
        count(lane, +1);
        return Taken{lane, std::move(*job)};
      }
    }
    return std::nullopt;
  }

  void count(Lane lane, int delta) {
    auto add = [delta](std::size_t& n) {
      n = static_cast<std::size_t>(static_cast<long>(n) + delta);
    };
    if (lane == Lane::Files) return add(opening);
    add(decoding);
    if (lane == Lane::Thumbnail) add(thumbnailing);
    if (lane == Lane::Ahead) add(ahead);
  }

  // take() never lets more jobs run at once than this, so a further thread would find nothing to
  // do.
  std::size_t max_threads() const { return limits.decodes + limits.files; }
};

namespace {

void work(const std::shared_ptr<ImageScheduler::State>& s) {
  std::unique_lock lock(s->mutex);
  for (;;) {
    auto next = s->closing ? std::nullopt : s->take();
    if (!next) {
      if (s->closing) break;
      ++s->idle;
      // False after kIdleEnd with nothing runnable. The mutex is held again by then and stays held
      // until the thread is uncounted, so post() cannot mistake a leaving thread for an idle one.
      const bool woke =
          s->changed.wait_for(lock, kIdleEnd, [&s] { return s->closing || s->runnable(); });
      --s->idle;
      if (!woke) break;
      continue;
    }
    // A job may call post() itself, which would deadlock on this non-recursive mutex if it were
    // still held.
    lock.unlock();
    if (next->job.run) next->job.run();
    next->job = {};  // what the job held goes before the next one starts
    lock.lock();
    s->count(next->lane, -1);
    s->changed.notify_all();
  }
  if (--s->threads == 0) s->all_gone.notify_all();
}

}  // namespace

ImageScheduler::ImageScheduler(SchedulerLimits limits, PostToUi post_to_ui)
    : state_(std::make_shared<State>(limits)), post_to_ui_(std::move(post_to_ui)) {}

ImageScheduler::~ImageScheduler() {
  // Declared before the lock, so the dropped jobs are destroyed after the mutex is released.
  // Neither their run nor their refused callback is called.
  std::vector<QueuedJob> dropped;
  std::unique_lock lock(state_->mutex);
  state_->closing = true;
  for (JobQueue& queue : state_->queues) {
    while (auto job = queue.take()) dropped.push_back(std::move(*job));
  }
  state_->changed.notify_all();
  state_->all_gone.wait(lock, [this] { return state_->threads == 0; });
}

void ImageScheduler::post(ImageJob job) {
  std::unique_lock lock(state_->mutex);
  if (state_->closing) return;
  state_->queues[index_of(job.lane)].push(
      QueuedJob{job.owner, std::move(job.key), std::move(job.run), std::move(job.refused)});
  if (state_->idle > 0) {
    state_->changed.notify_all();
    return;
  }
  if (state_->threads >= state_->max_threads()) return;  // one frees up, then takes it
  ++state_->threads;
  try {
    std::thread(work, state_).detach();
  } catch (const std::system_error&) {
    // No thread to be had now: the job waits for one that ends its current job, or, when
    // there is none, runs here rather than never.
    if (--state_->threads > 0) return;
    auto taken = state_->take();
    lock.unlock();
    if (!taken) return;
    if (taken->job.run) taken->job.run();
    lock.lock();
    state_->count(taken->lane, -1);
  }
}

// Reaches only jobs still queued: one already taken by a thread is no longer found and runs to its
// end. The refusal is posted after the mutex is released.
bool ImageScheduler::withdraw(std::uintptr_t owner, const std::string& key) {
  if (key.empty()) return false;
  std::optional<QueuedJob> found;
  {
    std::lock_guard lock(state_->mutex);
    for (JobQueue& queue : state_->queues) {
      if ((found = queue.withdraw(owner, key))) break;
    }
  }
  if (!found) return false;
  if (found->refuse) post_to_ui_(std::move(found->refuse));
  return true;
}

// Moves every match, one at a time, until none is left. No thread needs waking: both lanes start
// under the same decode limit, so nothing becomes startable that was not before.
void ImageScheduler::promote(std::uintptr_t owner, const std::string& key) {
  if (key.empty()) return;
  std::lock_guard lock(state_->mutex);
  JobQueue& from = state_->queues[index_of(Lane::Neighbour)];
  JobQueue& to = state_->queues[index_of(Lane::Shown)];
  while (auto job = from.withdraw(owner, key)) to.push(std::move(*job));
}

std::size_t ImageScheduler::waiting() const {
  std::lock_guard lock(state_->mutex);
  std::size_t n = 0;
  for (const JobQueue& queue : state_->queues) n += queue.waiting();
  return n;
}

std::size_t ImageScheduler::running() const {
  std::lock_guard lock(state_->mutex);
  // decoding already includes the thumbnail and ahead jobs; adding their own counters would count
  // them twice.
  return state_->decoding + state_->opening;
}

}  // namespace pellory::images
