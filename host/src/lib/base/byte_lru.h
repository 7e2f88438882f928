// A cache of immutable byte strings bounded by their total size, least recently used dropped
// first. Safe to use from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellory {

template <typename Value>
class ByteLru {
 public:
  using Shared = std::shared_ptr<const Value>;

  explicit ByteLru(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

  // The value stored under `key`, now the most recently used; nullptr when absent.
  Shared get(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->value;
  }

  // Stores `value` (`bytes` long) under `key`, replacing any older one, then drops the least
  // recently used entries until the total fits. A value larger than the whole cache is not kept.
  void put(const std::string& key, Shared value, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (const auto it = index_.find(key); it != index_.end()) {
      used_ -= it->second->bytes;
      order_.erase(it->second);
      index_.erase(it);
    }
    if (bytes > capacity_) return;
    order_.push_front(Entry{key, std::move(value), bytes});
    index_[key] = order_.begin();
    used_ += bytes;
    while (used_ > capacity_) {
      const Entry& last = order_.back();
      used_ -= last.bytes;
      index_.erase(last.key);
      order_.pop_back();
    }
  }

  std::size_t used_bytes() const {
    std::lock_guard lock(mutex_);
    return used_;
  }

 private:
  struct Entry {
    std::string key;
    Shared value;
    std::size_t bytes;
  };
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
  std::size_t used_ = 0;
};

}  // namespace pellory
