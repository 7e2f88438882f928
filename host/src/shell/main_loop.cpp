#include "shell/main_loop.h"

#include <memory>
#include <utility>

namespace pellory::shell {

namespace {

using Call = std::function<void()>;

gboolean run_once(gpointer data) {
  (*static_cast<Call*>(data))();
  return G_SOURCE_REMOVE;
}

void free_call(gpointer data) {
  std::unique_ptr<Call>(static_cast<Call*>(data));
}

}  // namespace

void on_ui_thread(std::function<void()> fn) {
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once,
                             std::make_unique<Call>(std::move(fn)).release(), free_call);
}

void post_to_ui_thread(std::function<void()> fn) {
  // An idle source on the default context, never a call in place: g_main_context_invoke would
  // run it on a worker that finds the context free before the loop runs.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, std::make_unique<Call>(std::move(fn)).release(),
                  free_call);
}

void after_ms(guint ms, std::function<void()> fn) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, ms, run_once,
                     std::make_unique<Call>(std::move(fn)).release(), free_call);
}

}  // namespace pellory::shell
