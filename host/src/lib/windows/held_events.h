// Events addressed to a page that does not listen for them yet. A window's page subscribes a
// moment after it starts loading (seconds on a busy machine); an event sent to it before then,
// such as the file of a later launch, waits here and is handed over, in the order sent, once
// the page subscribes to its name. No thread of its own: the shell calls it on its UI thread.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace pellory {

struct HeldEvent {
  std::string name;
  std::string json_payload;
};

class HeldEvents {
 public:
  // A page that never subscribes must not make its window hold events without end.
  static constexpr std::size_t kLimit = 1024;

  // Keeps one event; false (and nothing kept) when kLimit are held already.
  bool hold(std::string name, std::string json_payload);
  // Removes and answers the held events of `name`, in the order they were held; the others stay.
  std::vector<HeldEvent> take(std::string_view name);
  // Removes and answers all of them, in order (the window is going away).
  std::vector<HeldEvent> take_all();
  std::size_t size() const { return events_.size(); }

 private:
  std::deque<HeldEvent> events_;
};

}  // namespace pellory
