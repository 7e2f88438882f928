// Worker threads for the local-file scheme: file-system calls and image decoding never run on
// the UI thread, so a slow mount or a large image never freezes a window. Each job's `work`
// runs on a worker; its `done` then runs on the main context (where WebKit requests finish).
#pragma once

#include <functional>

namespace pellory::shell {

enum class WorkerPool {
  Files,   // opening originals: a few threads, so one slow mount does not hold up the others
  Decode,  // renditions: two threads, bounding the memory of decodes in flight
};

// Priority within the Decode pool: larger boxes (the image being viewed) before thumbnails, and
// among equals the newest request first (the rows or image the user looks at now).
void run_on_worker(WorkerPool pool, bool thumbnail, std::function<void()> work,
                   std::function<void()> done);

}  // namespace pellory::shell
