#include "shell/scheme_workers.h"

#include <glib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "lib/thumbnail_queue.h"

namespace pellory::shell {

namespace {

struct Job {
  std::function<void()> work;
  std::function<void()> done;
  std::uint64_t order = 0;
};

std::atomic<std::uint64_t> next_order{0};

gboolean finish_on_main(gpointer data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  job->done();
  return G_SOURCE_REMOVE;
}

void run_job(gpointer data, gpointer) {
  auto* job = static_cast<Job*>(data);
  job->work();
  g_main_context_invoke(nullptr, finish_on_main, job);
}

gint newest_first(gconstpointer a, gconstpointer b, gpointer) {
  const auto* x = static_cast<const Job*>(a);
  const auto* y = static_cast<const Job*>(b);
  return x->order < y->order ? 1 : (x->order > y->order ? -1 : 0);
}

GThreadPool* pool_of(WorkerPool which) {
  // Made on first use and kept for the life of the process, like the web context they serve.
  static GThreadPool* files = g_thread_pool_new(run_job, nullptr, 4, FALSE, nullptr);
  static GThreadPool* decode = [] {
    GThreadPool* p = g_thread_pool_new(run_job, nullptr, 2, FALSE, nullptr);
    g_thread_pool_set_sort_function(p, newest_first, nullptr);
    return p;
  }();
  return which == WorkerPool::Files ? files : decode;
}

ThumbnailQueue& thumbnail_queue() {
  static ThumbnailQueue queue;
  return queue;
}

// One pool item per request pushed: each takes whichever request is newest when a thread is
// free, so withdrawn requests leave items that find nothing (or a newer request) to do.
void run_newest_thumbnail(gpointer, gpointer) {
  if (auto job = thumbnail_queue().take()) job->run();
}

GThreadPool* thumbnail_pool() {
  static GThreadPool* pool = g_thread_pool_new(run_newest_thumbnail, nullptr, 1, FALSE, nullptr);
  return pool;
}

}  // namespace

void run_on_worker(WorkerPool pool, std::function<void()> work, std::function<void()> done) {
  auto job = std::make_unique<Job>(Job{std::move(work), std::move(done), next_order++});
  g_thread_pool_push(pool_of(pool), job.release(), nullptr);
}

void run_thumbnail(std::uintptr_t owner, std::string key, std::function<void()> work,
                   std::function<void()> done, std::function<void()> refused) {
  auto job = std::make_shared<Job>(Job{std::move(work), std::move(done), 0});
  thumbnail_queue().push(ThumbnailJob{owner, std::move(key),
                                      [job] {
                                        job->work();
                                        g_main_context_invoke(
                                            nullptr, finish_on_main,
                                            std::make_unique<Job>(std::move(*job)).release());
                                      },
                                      std::move(refused)});
  // A non-null item: the pool refuses NULL.
  g_thread_pool_push(thumbnail_pool(), GINT_TO_POINTER(1), nullptr);
}

void withdraw_thumbnails(std::uintptr_t owner, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    auto job = thumbnail_queue().withdraw(owner, key);
    if (job && job->refuse) job->refuse();
  }
}

}  // namespace pellory::shell
