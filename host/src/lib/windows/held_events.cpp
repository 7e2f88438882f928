/*
 * Queues events in a deque and moves them out in arrival order, by name or all together; when full
 * it refuses the newcomer and keeps the older ones.
 */
#include "lib/windows/held_events.h"

#include <utility>

namespace pellory {

bool HeldEvents::hold(std::string name, std::string json_payload) {
  if (events_.size() >= kLimit) return false;
  events_.push_back({std::move(name), std::move(json_payload)});
  return true;
}

std::vector<HeldEvent> HeldEvents::take(std::string_view name) {
  std::vector<HeldEvent> out;
  std::deque<HeldEvent> kept;
  // One pass preserves both orders: from a, b, a, taking a returns both a's and keeps b.
  for (HeldEvent& e : events_) {
    if (e.name == name) {
      out.push_back(std::move(e));
    } else {
      kept.push_back(std::move(e));
    }
  }
  events_ = std::move(kept);
  return out;
}

std::vector<HeldEvent> HeldEvents::take_all() {
  std::vector<HeldEvent> out(std::make_move_iterator(events_.begin()),
                             std::make_move_iterator(events_.end()));
  events_.clear();
  return out;
}

}  // namespace pellory
