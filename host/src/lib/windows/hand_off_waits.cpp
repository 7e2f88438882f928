/*
 * Parks the answers of later launches in one list in arrival order, until a decision on the same
 * label and path releases them or a window's limit pushes its oldest out.
 */
#include "lib/windows/hand_off_waits.h"

#include <algorithm>
#include <utility>

namespace pellory {

void HandOffWaits::wait(std::string label, std::string path, LaunchAnswer answer) {
  const auto mine = [&](const Wait& w) { return w.label == label; };
  // Only this window's entries count: with 8 waiting, a ninth evicts the first match, the oldest
  // because entries are appended.
  if (static_cast<std::size_t>(std::count_if(waits_.begin(), waits_.end(), mine)) >= kPerWindow) {
    auto oldest = std::find_if(waits_.begin(), waits_.end(), mine);
    LaunchAnswer gone = std::move(oldest->answer);
    waits_.erase(oldest);
    if (gone) gone(std::nullopt);
  }
  waits_.push_back({std::move(label), std::move(path), std::move(answer)});
}

void HandOffWaits::decided(std::string_view label, std::string_view path,
                           const std::optional<std::string>& refusal) {
  std::vector<LaunchAnswer> due;
  std::erase_if(waits_, [&](Wait& w) {
    if (w.label != label || w.path != path) return false;
    due.push_back(std::move(w.answer));
    return true;
  });
  // Answered after the list is consistent again: an answer may hand over another launch.
  for (LaunchAnswer& answer : due) {
    if (answer) answer(refusal);
  }
}

}  // namespace pellory
