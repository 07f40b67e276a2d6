#pragma once
// Managed state: long-lived objects registered once by type and looked up by type.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace vorlo::shell {

class StateRegistry {
 public:
  // Registers `value` under T. A type that is already present keeps its first value; returns
  // whether this call registered it. Any thread.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return map_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))).second;
  }

  // The registered T, or null. Any thread; the object lives until the process ends.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = map_.find(std::type_index(typeid(T)));
    if (it == map_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> map_;
};

}  // namespace vorlo::shell
