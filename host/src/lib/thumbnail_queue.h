// The thumbnail decodes waiting for a worker. The newest request goes first: it is for the rows
// the user looks at now. A page that let go of a thumbnail before it came may withdraw the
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

namespace pellory {

struct ThumbnailJob {
  std::uintptr_t owner = 0;      // the page (web view) that asked
  std::string key;               // what it asked for: thumbnail_request_key of its URL
  std::function<void()> run;     // decode, then answer
  std::function<void()> refuse;  // answer that the request was withdrawn
};

class ThumbnailQueue {
 public:
  void push(ThumbnailJob job);
  // The newest waiting job, now taken; nullopt when none waits.
  std::optional<ThumbnailJob> take();
  // The oldest waiting job of `owner` for `key`, now taken; nullopt when none waits (it ran or
  // runs already, and is answered as usual). The oldest: the page may have asked again since.
  std::optional<ThumbnailJob> withdraw(std::uintptr_t owner, std::string_view key);
  std::size_t waiting() const;

 private:
  mutable std::mutex mutex_;
  std::deque<ThumbnailJob> jobs_;  // oldest first
};

// What a thumbnail request asks for, the same for every spelling of its URL: the path and the
// box. nullopt for a URL that is no local-file thumbnail request.
std::optional<std::string> thumbnail_request_key(std::string_view url);

}  // namespace pellory
