// Typed application state: one shared object per type, registered at start-up and reachable
// from every handler the shell calls. Looking up a type that was never registered gives null,
// which callers treat as "not registered" (set_pending drops its path then).
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace pellory {

class AppState {
 public:
  // A second registration of the same type is ignored: the first object stays the one in use.
  void put(std::type_index type, std::shared_ptr<void> value) {
    items_.try_emplace(type, std::move(value));
  }
  template <typename T>
  T* get() const {
    auto it = items_.find(std::type_index(typeid(T)));
    return it == items_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> items_;
};

}  // namespace pellory
