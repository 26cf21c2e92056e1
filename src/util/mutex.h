// Mutex, TimedMutex and their scoped locks, annotated for Clang's
// thread-safety analysis (libstdc++'s std::mutex carries no annotations).
//
//   Mutex mu_;
//   int count_ GUARDED_BY(mu_);
//   { MutexLock lock(mu_); ++count_; }
//
// MutexLock also serves condition variables: wait on lock.native() with a
// std::condition_variable. Write such waits as loops in the function that
// holds the lock, not as predicate lambdas, which the analysis checks as
// separate functions that hold nothing.
//
// Concurrency: as std::mutex / std::timed_mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "util/deadline.h"
#include "util/futex.h"
#include "util/thread_annotations.h"

namespace tavrin {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mu_.lock(); }
  void unlock() RELEASE() { mu_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mu_.try_lock(); }
  // Tells the analysis the mutex is held where it cannot see it.
  void assert_held() const ASSERT_CAPABILITY(this) {}

  std::mutex& native() { return mu_; }

 private:
  std::mutex mu_;
};

// Holds a Mutex for its lifetime; may be released early and retaken.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) ACQUIRE(mu) : lock_(mu.native()) {}
  ~MutexLock() RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() RELEASE() { lock_.unlock(); }
  void lock() ACQUIRE() { lock_.lock(); }
  bool owns_lock() const { return lock_.owns_lock(); }

  // For std::condition_variable waits.
  std::unique_lock<std::mutex>& native() { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
};

// A mutex whose acquisition can give up at a deadline, for locks that a
// stalled holder could otherwise keep for long (the link's write lock).
//
// One futex word holds the whole state (0 free, 1 held, 2 held and perhaps
// waited for): taking and releasing a free lock is one atomic operation
// each, and only a release that may have waiters makes a system call. Its
// atomics give ThreadSanitizer the ordering the lock provides (unlike
// std::timed_mutex, whose timed path ThreadSanitizer does not see).
class CAPABILITY("mutex") TimedMutex {
 public:
  TimedMutex() = default;
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;

  void lock() ACQUIRE() { (void)try_lock_until(kNoDeadline); }
  void unlock() RELEASE() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) futex_wake(state_, 1);
  }
  // Waits for the mutex until `deadline` (kNoDeadline: without limit).
  bool try_lock_until(Instant deadline) TRY_ACQUIRE(true) {
    std::uint32_t seen = kFree;
    if (state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
      return true;
    }
    return lock_contended(seen, deadline);
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kContended = 2;

  // Marks the lock contended and sleeps until it is handed over or the
  // deadline passes. Whoever takes it this way leaves it marked contended,
  // so its release wakes the next waiter; a waiter that gives up leaves at
  // most one needless wake behind.
  bool lock_contended(std::uint32_t seen, Instant deadline) NO_THREAD_SAFETY_ANALYSIS {
    if (seen != kContended) seen = state_.exchange(kContended, std::memory_order_acquire);
    while (seen != kFree) {
      if (deadline != kNoDeadline && SteadyClock::now() >= deadline) return false;
      futex_wait_until(state_, kContended, deadline);
      seen = state_.exchange(kContended, std::memory_order_acquire);
    }
    return true;
  }

  std::atomic<std::uint32_t> state_{kFree};
};

}  // namespace tavrin
