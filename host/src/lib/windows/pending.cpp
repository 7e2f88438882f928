/*
 * Maps each window label to at most one path under a mutex, and taking a path removes it, so no
 * entry is handed out twice.
 */
#include "lib/windows/pending.h"

#include <system_error>
#include <utility>

namespace pellory {

void Pending::set(std::string label, std::string path) {
  // Deferred so that a throwing lock() is caught below, while the lock itself lasts to the end of
  // the function.
  std::unique_lock lock(mutex_, std::defer_lock);
  try {
    lock.lock();
  } catch (const std::system_error&) {
    return;  // an unusable lock loses this one path, not the program
  }
  paths_.insert_or_assign(std::move(label), std::move(path));
}

std::optional<std::string> Pending::take(std::string_view label) {
  std::unique_lock lock(mutex_, std::defer_lock);
  try {
    lock.lock();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  auto it = paths_.find(label);
  if (it == paths_.end()) return std::nullopt;
  // Moved out first, since erase destroys the string.
  std::string path = std::move(it->second);
  paths_.erase(it);
  return path;
}

void set_pending(Pending* pending, std::string label, std::string path) {
  if (pending == nullptr) return;
  pending->set(std::move(label), std::move(path));
}

}  // namespace pellory
