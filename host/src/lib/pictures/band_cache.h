// Decoded bands of images kept for the tiles cut from them, bounded by their total size, least
// recently used dropped first. A band asked for while another thread decodes it is waited for,
// not decoded twice: the tiles of one row of the view arrive together and share one decode.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "lib/base/byte_lru.h"
#include "lib/base/result.h"

namespace pellory {

template <typename Value>
class BandCache {
 public:
  using Shared = std::shared_ptr<const Value>;

  // `size_of` tells the bytes a value holds.
  BandCache(std::size_t capacity_bytes, std::function<std::size_t(const Value&)> size_of)
      : lru_(capacity_bytes), size_of_(std::move(size_of)) {}

  // The value under `key`: kept, or made now by `make` (on this thread, no lock held), or made
  // by another thread that was already at it. An error is not kept: a thread that waited for a
  // maker that failed makes the value itself.
  Result<Shared> get(const std::string& key, const std::function<Result<Value>()>& make) {
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (auto hit = lru_.get(key)) return hit;
        if (!making_.contains(key)) break;
        done_.wait(lock);
      }
      making_.insert(key);
    }
    Result<Value> made = make();
    Result<Shared> out =
        made ? Result<Shared>{std::make_shared<const Value>(std::move(made.value()))}
             : Result<Shared>{Error{made.error()}};
    {
      std::lock_guard lock(mutex_);
      if (out) lru_.put(key, out.value(), size_of_(*out.value()));
      making_.erase(key);
    }
    done_.notify_all();
    return out;
  }

  // Whether `key` is kept or being made now.
  bool has(const std::string& key) {
    std::lock_guard lock(mutex_);
    return making_.contains(key) || lru_.get(key) != nullptr;
  }

  // Keeps `value` under `key` unless one is kept or being made already: a value made ahead
  // never replaces one a request made.
  void offer(const std::string& key, Value value, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (making_.contains(key) || lru_.get(key)) return;
    lru_.put(key, std::make_shared<const Value>(std::move(value)), bytes);
  }

  std::size_t used_bytes() const { return lru_.used_bytes(); }

 private:
  ByteLru<Value> lru_;
  std::function<std::size_t(const Value&)> size_of_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::set<std::string> making_;  // keys a thread is making now
};

}  // namespace pellory
