// Input that reaches a window before its page can act on it. From the moment a window is up
// until its page has listed what it opened, a key pressed there would go to a page that is not
// loaded yet, or has no list to step through: it would be lost. The shell keeps such input here
// and hands it to the page, in the order it came, once the page is ready. The page keeps its own
// bindings: nothing here knows what a key does. No GTK: the shell stores its own event copies.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace pellory {

enum class InputKind {
  Motion,  // the pointer moved: between two other events only where it went last matters
  Other,   // keys, buttons, wheel notches, touches: each one counts
};

template <typename Event>
class InputHold {
 public:
  // A page that never gets ready must not make its window keep input without end. Motions are
  // folded, so this is that many keys, clicks and notches.
  static constexpr std::size_t kLimit = 4096;

  bool holding() const { return holding_; }

  // Keeps `event` while holding: true, and the caller drops it. A motion right after a kept
  // motion takes its place. False when not holding, or when kLimit are kept: the caller lets it
  // go on as it came.
  bool hold(Event event, InputKind kind) {
    if (!holding_) return false;
    if (kind == InputKind::Motion && !kept_.empty() && kept_.back().second == InputKind::Motion) {
      kept_.back().first = std::move(event);
      return true;
    }
    if (kept_.size() >= kLimit) return false;
    kept_.emplace_back(std::move(event), kind);
    return true;
  }

  // The page is ready: holding stops, and the kept events come back in the order they came.
  std::vector<Event> release() {
    holding_ = false;
    std::vector<Event> out;
    out.reserve(kept_.size());
    for (auto& e : kept_) out.push_back(std::move(e.first));
    kept_.clear();
    return out;
  }

  // The page is loading again (its process ended and it comes back): hold until it is ready.
  void hold_again() { holding_ = true; }

  std::size_t size() const { return kept_.size(); }

 private:
  bool holding_ = true;  // a new window's page is never ready yet
  std::deque<std::pair<Event, InputKind>> kept_;
};

}  // namespace pellory
