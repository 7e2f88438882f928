// What a window's folder watch makes of the changes the file system reports: which of them can
// change the listing, how a burst becomes one update, and the event the page receives for it.
// No GTK: the shell's watch feeds it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellory {

using WatchClock = std::chrono::steady_clock;

enum class FolderEvent {
  Created,      // also a file moved in from elsewhere
  Deleted,      // also a file moved out
  Renamed,      // within the folder: `name` became `other`
  Changed,      // content written
  ChangesDone,  // a writer closed the file
  Attributes,   // time stamps, permissions
  FolderGone,   // the watched folder itself was deleted, moved away or unmounted
};

// Whether an event about the entry `name` (and `other`, the new name of a rename) can change the
// listing: the folder itself going; an image coming, going or growing; a sub-folder coming or
// going. Hidden names that are not images never show, and neither do time stamps.
bool affects_listing(FolderEvent event, std::string_view name, std::string_view other = {});

// One update per burst: an update is due once the folder has been quiet for kQuiet, and at the
// latest kLongest after the first change, so a stream of changes that never pauses still shows.
// kLongest is long on purpose: a long copy or an `rm -rf` of a big folder is one update at its
// end, not a list that jumps while it grows or empties under the user.
class ChangeBurst {
 public:
  static constexpr std::chrono::milliseconds kQuiet{200};
  static constexpr std::chrono::milliseconds kLongest{10000};

  void add(WatchClock::time_point now);
  // When the pending update is due; nullopt when nothing is pending.
  std::optional<WatchClock::time_point> due() const;
  // The update went out: the next change starts a new burst.
  void sent() { first_.reset(); }

 private:
  std::optional<WatchClock::time_point> first_;
  WatchClock::time_point last_{};
};

// Renames seen during one burst, in order, so the page can follow its shown image to its new
// name. Bounded: a burst of renames beyond the bound keeps the latest ones.
class RenameLog {
 public:
  static constexpr std::size_t kMax = 256;
  void add(std::string from, std::string to);
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }
  void clear() { pairs_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// The payload of the page event "folder-changed":
// {"dir": <the watched folder>, "renamed": [{"from": <path>, "to": <path>}, ...]}.
std::string folder_changed_json(std::string_view dir,
                                const std::vector<std::pair<std::string, std::string>>& renamed);

}  // namespace pellory
