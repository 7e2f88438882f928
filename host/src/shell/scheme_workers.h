// Worker threads for the local-file scheme: file-system calls and image decoding never run on
// the UI thread, so a slow mount or a large image never freezes a window. Each job's `work`
// runs on a worker; its `done` then runs on the main context (where WebKit requests finish).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pellory::shell {

enum class WorkerPool {
  Files,   // opening originals: a few threads, so one slow mount does not hold up the others
  Decode,  // the picture's renditions: two threads, bounding the memory of decodes in flight
};

// Among waiting jobs of a pool, the newest request first.
void run_on_worker(WorkerPool pool, std::function<void()> work, std::function<void()> done);

// Thumbnails decode on one thread of their own, so they never hold up the picture or its
// neighbours, newest request first. `owner` is the web view that asked, `key` what it asked
// for (thumbnail_request_key); `refused` runs on the main context instead of both when the
// page withdraws the request before a worker took it.
void run_thumbnail(std::uintptr_t owner, std::string key, std::function<void()> work,
                   std::function<void()> done, std::function<void()> refused);

// Main context: withdraws `owner`'s waiting thumbnail requests for `keys`, one request per key
// (the oldest), answering each with its `refused`. Requests of other views stay.
void withdraw_thumbnails(std::uintptr_t owner, const std::vector<std::string>& keys);

}  // namespace pellory::shell
