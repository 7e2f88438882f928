// The one place image work runs off the UI thread. Decodes share one budget, whichever window
// asked: a fixed number run at once, taken by priority (the picture shown, then the neighbours
// the page preloads, then list thumbnails) and newest first within a priority, since that is
// what the user looks at now. Thumbnails never take the whole budget, so the picture never
// waits behind the list. Opening an original to serve it as it is only waits on the file system
// (a slow mount), so it has a few threads of its own and no decode budget. A job still waiting
// can be withdrawn by the page that asked. Threads are made on demand and end when idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pellory::images {

enum class Lane {
  Shown,      // the picture a window shows
  Neighbour,  // a picture the page keeps ready for the next step
  Thumbnail,  // a row of the file list
  Files,      // an original opened to be served as it is: no decode
  Ahead,      // what the shown picture may need next (its 1:1 view), when nothing else waits
};

// Runs a function on the UI thread, later; the shell gives it (the only road back there).
using PostToUi = std::function<void(std::function<void()>)>;

struct SchedulerLimits {
  std::size_t decodes = 2;     // decodes at once, every window and lane together
  std::size_t thumbnails = 1;  // of those, at most this many for thumbnails
  std::size_t files = 4;       // originals being opened at once
  std::size_t ahead = 1;       // decodes for work ahead at once
};

struct ImageJob {
  Lane lane = Lane::Shown;
  std::uintptr_t owner = 0;       // the page that asked (0: the host itself)
  std::string key;                // what it asked for; empty: cannot be withdrawn
  std::function<void()> run;      // on a worker
  std::function<void()> refused;  // on the UI thread instead, when withdrawn while waiting
};

class ImageScheduler {
 public:
  ImageScheduler(SchedulerLimits limits, PostToUi post_to_ui);
  // Waiting jobs are dropped unanswered; running ones are waited for.
  ~ImageScheduler();
  ImageScheduler(const ImageScheduler&) = delete;
  ImageScheduler& operator=(const ImageScheduler&) = delete;

  // Any thread.
  void post(ImageJob job);

  // Withdraws the oldest waiting job of `owner` for `key` and posts its `refused` to the UI
  // thread; false when none waits (it runs or ran already, and is answered as usual).
  bool withdraw(std::uintptr_t owner, const std::string& key);

  // Moves the waiting jobs for `key` of `owner` from the neighbours' lane to the shown picture's
  // (the page now shows what it had only preloaded).
  void promote(std::uintptr_t owner, const std::string& key);

  // Jobs waiting, and jobs running now (for tests and the trace).
  std::size_t waiting() const;
  std::size_t running() const;

  const PostToUi& post_to_ui() const { return post_to_ui_; }

  struct State;  // queues, counts and threads, shared with the threads

 private:
  std::shared_ptr<State> state_;
  PostToUi post_to_ui_;
};

}  // namespace pellory::images
