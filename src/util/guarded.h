// Guarded<T>: a value together with the mutex that guards it, reachable only
// through a Locked<T> that holds the mutex for as long as it lives.
//
//   Locked<DesiredState> held(guarded);   // mutex taken
//   held->record_button_count(n);
//   // mutex released when `held` goes
//
//   guarded.lock()->record_button_count(n);   // one call, then released
//
// Locked is a scoped capability: where it is declared as a variable,
// clang's analysis sees the mutex taken and released and checks the lock
// order stated on the mutex (see link/lock_order.h). lock() returns one for
// a single expression; the analysis cannot follow a lock returned from a
// function, so keep such a Locked for one expression only and declare a
// Locked where the value is used across several statements.
//
// Concurrency: any number of threads may take the lock; each waits for the
// mutex. The value is touched only through a Locked that holds it.
#pragma once

#include <mutex>
#include <utility>

#include "util/mutex.h"
#include "util/thread_annotations.h"

namespace tavrin {

template <class T>
class Guarded;

template <class T>
class SCOPED_CAPABILITY Locked {
 public:
  // The value's address is taken only once the mutex is held.
  explicit Locked(Guarded<T>& guarded) ACQUIRE(guarded.mu) NO_THREAD_SAFETY_ANALYSIS
      : lock_(guarded.mu.native()),
        value_(&guarded.value_) {}
  ~Locked() RELEASE() {}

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

  // Held for one expression: guarded.lock()->member().
  Locked<T> lock() { return Locked<T>(*this); }

  // Public only so that lock-order annotations can name it; take it
  // through a Locked.
  Mutex mu;

 private:
  friend class Locked<T>;
  T value_ GUARDED_BY(mu);
};

}  // namespace tavrin
