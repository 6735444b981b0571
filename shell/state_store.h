// The application's type-keyed store of managed state. Values are registered before the
// application is built and live until the store is destroyed; lookups are thread-safe
// because the store is not changed after the build.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace shell {

class StateStore {
 public:
  // Registers `value` under its type; a second value of the same type is refused (false).
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // nullptr when no value of type T was registered.
  template <class T>
  T* try_get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // A missing value is a fault of the start-up order: fatal.
  template <class T>
  T& get() const {
    T* value = try_get<T>();
    if (value == nullptr) {
      std::fprintf(stderr, "state not managed: %s\n", typeid(T).name());
      std::abort();
    }
    return *value;
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace shell
