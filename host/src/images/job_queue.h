// The image jobs of one priority waiting for a worker. The newest request goes first: it is for
// what the user looks at now. A page that let go of a picture before it came may withdraw the
// request while it still waits (the web view gives a scheme handler no word of that itself);
// a page can withdraw only its own. Safe to use from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pellory::images {

struct QueuedJob {
  std::uintptr_t owner = 0;      // the page (web view) that asked
  std::string key;               // what it asked for (image_request_key); empty: not withdrawn
  std::function<void()> run;     // do the work, then answer
  std::function<void()> refuse;  // answer that the request was withdrawn
};

class JobQueue {
 public:
  void push(QueuedJob job);
  // The newest waiting job, now taken; nullopt when none waits.
  std::optional<QueuedJob> take();
  // The oldest waiting job of `owner` for `key`, now taken; nullopt when none waits (it ran or
  // runs already, and is answered as usual). The oldest: the page may have asked again since.
  std::optional<QueuedJob> withdraw(std::uintptr_t owner, std::string_view key);
  std::size_t waiting() const;

 private:
  mutable std::mutex mutex_;
  std::deque<QueuedJob> jobs_;  // oldest first
};

}  // namespace pellory::images
