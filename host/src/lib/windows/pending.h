// The pending-file registry: the path each window is to open first, keyed by window label.
// Entries are stored before the window's page boots and taken once when the page asks.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pellory {

class Pending {
 public:
  // Stores `path` under `label`, replacing an earlier path. Drops the path when the lock
  // cannot be taken; storing is a hand-over that never fails loudly.
  void set(std::string label, std::string path);

  // Removes and returns the entry of `label`; nullopt when there is none (or the lock fails).
  std::optional<std::string> take(std::string_view label);

 private:
  // Held for exactly one insert or one removal; nothing else is called while it is held.
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> paths_;
};

// The one way to store an entry. A missing registry drops the path.
void set_pending(Pending* pending, std::string label, std::string path);

}  // namespace pellory
