// StopSignal: the stop flag of a link's threads, with a wait that returns
// as soon as the flag is set, so a thread pausing (a read-failure backoff,
// a retry delay) sleeps without waking on slices and still stops at once.
//
// Concurrency: any thread may set the flag, read it or wait at any time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>

#include "util/deadline.h"
#include "util/mutex.h"

namespace tavrin {

class StopSignal {
 public:
  StopSignal() = default;
  explicit StopSignal(bool stopped) : stopped_(stopped) {}
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  bool stopped() const { return stopped_.load(std::memory_order_acquire); }
  // Sets the flag and wakes every waiter. Idempotent.
  void request_stop() {
    {
      MutexLock lock(mu_);
      stopped_.store(true, std::memory_order_release);
    }
    cv_.notify_all();
  }

  // Waits until `deadline` or until the flag is set. Returns false when it
  // returned because of the flag.
  bool wait_until(Instant deadline) const {
    MutexLock lock(mu_);
    while (!stopped()) {
      if (deadline == kNoDeadline) {
        cv_.wait(lock.native());
      } else if (cv_.wait_until(lock.native(), deadline) == std::cv_status::timeout) {
        return !stopped();
      }
    }
    return false;
  }
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> d) const {
    return wait_until(deadline_after(d));
  }

 private:
  std::atomic<bool> stopped_{false};
  mutable Mutex mu_;
  mutable std::condition_variable cv_;
};

}  // namespace tavrin
