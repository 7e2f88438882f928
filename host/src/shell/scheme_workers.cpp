#include "shell/scheme_workers.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace pellory::shell {

namespace {

struct Job {
  std::function<void()> work;
  std::function<void()> done;
  bool thumbnail = false;
  std::uint64_t order = 0;
  bool picture = false;  // a rendition for the stage: the picture the user waits for
};

std::atomic<std::uint64_t> next_order{0};

// Stage renditions being made. A thumbnail waits for them before it starts: with few cores its
// decode (at start-up, of the same large file) would take half the processor from the picture
// the user waits for. Only running ones count, so waiting thumbnails can never hold both
// threads while a picture sits in the queue; and the wait is bounded.
constexpr auto kThumbnailWait = std::chrono::seconds(3);
std::mutex pictures_mutex;
std::condition_variable pictures_done;
int pictures_running = 0;

void picture_started() {
  std::lock_guard lock(pictures_mutex);
  ++pictures_running;
}

void picture_finished() {
  std::lock_guard lock(pictures_mutex);
  if (--pictures_running == 0) pictures_done.notify_all();
}

void wait_for_pictures() {
  std::unique_lock lock(pictures_mutex);
  pictures_done.wait_for(lock, kThumbnailWait, [] { return pictures_running == 0; });
}

gboolean finish_on_main(gpointer data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  job->done();
  return G_SOURCE_REMOVE;
}

void run_job(gpointer data, gpointer) {
  auto* job = static_cast<Job*>(data);
  if (job->thumbnail) wait_for_pictures();
  if (job->picture) picture_started();
  job->work();
  if (job->picture) picture_finished();
  g_main_context_invoke(nullptr, finish_on_main, job);
}

gint decode_order(gconstpointer a, gconstpointer b, gpointer) {
  const auto* x = static_cast<const Job*>(a);
  const auto* y = static_cast<const Job*>(b);
  if (x->thumbnail != y->thumbnail) return x->thumbnail ? 1 : -1;
  return x->order < y->order ? 1 : (x->order > y->order ? -1 : 0);
}

GThreadPool* pool_of(WorkerPool which) {
  // Made on first use and kept for the life of the process, like the web context they serve.
  static GThreadPool* files = g_thread_pool_new(run_job, nullptr, 4, FALSE, nullptr);
  static GThreadPool* decode = [] {
    GThreadPool* p = g_thread_pool_new(run_job, nullptr, 2, FALSE, nullptr);
    g_thread_pool_set_sort_function(p, decode_order, nullptr);
    return p;
  }();
  return which == WorkerPool::Files ? files : decode;
}

}  // namespace

void run_on_worker(WorkerPool pool, bool thumbnail, std::function<void()> work,
                   std::function<void()> done) {
  const bool picture = pool == WorkerPool::Decode && !thumbnail;
  auto job = std::make_unique<Job>(
      Job{std::move(work), std::move(done), thumbnail, next_order++, picture});
  g_thread_pool_push(pool_of(pool), job.release(), nullptr);
}

}  // namespace pellory::shell
