// Guarded<T>: a value together with the mutex that guards it, reachable only
// through a Locked<T> that holds the mutex for as long as it lives.
//
//   auto held = guarded.lock();   // mutex taken
//   held->record_button_count(n);
//   // mutex released when `held` goes
//
// Concurrency: any number of threads may call lock(); each waits for the
// mutex. The value is touched only through a Locked that holds it.
#pragma once

#include <mutex>
#include <utility>

namespace tavrin {

template <class T>
class Locked {
 public:
  Locked(std::mutex& mu, T& value) : lock_(mu), value_(&value) {}

  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }

 private:
  std::unique_lock<std::mutex> lock_;
  T* value_;
};

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Locked<T> lock() { return Locked<T>(mu_, value_); }

 private:
  std::mutex mu_;
  T value_;  // guarded by mu_
};

}  // namespace tavrin
