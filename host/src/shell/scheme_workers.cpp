#include "shell/scheme_workers.h"

#include <glib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace pellory::shell {

namespace {

struct Job {
  std::function<void()> work;
  std::function<void()> done;
  bool thumbnail = false;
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
  auto job = std::make_unique<Job>(Job{std::move(work), std::move(done), thumbnail, next_order++});
  g_thread_pool_push(pool_of(pool), job.release(), nullptr);
}

}  // namespace pellory::shell
