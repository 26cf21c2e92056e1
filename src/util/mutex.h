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

#include <condition_variable>
#include <mutex>

#include "util/deadline.h"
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
// Built from a plain mutex, a condition variable and a held flag rather
// than std::timed_mutex: its timed acquisition goes through
// pthread_mutex_clocklock, which ThreadSanitizer does not see, so every
// release would be reported as an unlock of an unlocked mutex and the
// ordering it gives would be lost to the race detector.
class CAPABILITY("mutex") TimedMutex {
 public:
  TimedMutex() = default;
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;

  void lock() ACQUIRE() { (void)try_lock_until(kNoDeadline); }
  void unlock() RELEASE() {
    {
      std::lock_guard<std::mutex> guard(mu_);
      held_ = false;
    }
    released_.notify_one();
  }
  // Waits for the mutex until `deadline` (kNoDeadline: without limit).
  bool try_lock_until(Instant deadline) TRY_ACQUIRE(true) {
    std::unique_lock<std::mutex> guard(mu_);
    const auto free = [this] { return !held_; };
    if (deadline == kNoDeadline) {
      released_.wait(guard, free);
    } else if (!released_.wait_until(guard, deadline, free)) {
      return false;
    }
    held_ = true;
    return true;
  }

 private:
  std::mutex mu_;
  std::condition_variable released_;
  bool held_ = false;
};

}  // namespace tavrin
