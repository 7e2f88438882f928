#include "lib/folders/folder_changes.h"

#include <algorithm>

#include "lib/base/json_string.h"
#include "lib/folders/is_image.h"

namespace pellory {

namespace {

// An entry that could appear in a listing: any image, or a name that is not hidden (it may be a
// sub-folder; whether it was one cannot be asked once it is gone).
bool may_be_listed(std::string_view name) {
  return !name.empty() && (is_image(name) || name.front() != '.');
}

}  // namespace

bool affects_listing(FolderEvent event, std::string_view name, std::string_view other) {
  switch (event) {
    case FolderEvent::FolderGone:
      return true;
    case FolderEvent::Created:
    case FolderEvent::Deleted:
      return may_be_listed(name);
    case FolderEvent::Renamed:
      return may_be_listed(name) || may_be_listed(other);
    case FolderEvent::Changed:
    case FolderEvent::ChangesDone:
      // Only an image's size shows; a sub-folder's content does not.
      return !name.empty() && is_image(name);
    case FolderEvent::Attributes:
      return false;
  }
  return false;
}

void ChangeBurst::add(WatchClock::time_point now) {
  if (!first_) first_ = now;
  last_ = now;
}

std::optional<WatchClock::time_point> ChangeBurst::due() const {
  if (!first_) return std::nullopt;
  return std::min(last_ + kQuiet, *first_ + kLongest);
}

void RenameLog::add(std::string from, std::string to) {
  if (pairs_.size() == kMax) pairs_.erase(pairs_.begin());
  pairs_.emplace_back(std::move(from), std::move(to));
}

std::string folder_changed_json(std::string_view dir,
                                const std::vector<std::pair<std::string, std::string>>& renamed) {
  std::string out = "{\"dir\":" + json_string(dir) + ",\"renamed\":[";
  bool first = true;
  for (const auto& [from, to] : renamed) {
    if (!first) out += ',';
    first = false;
    out += "{\"from\":" + json_string(from) + ",\"to\":" + json_string(to) + "}";
  }
  out += "]}";
  return out;
}

}  // namespace pellory
