// StopSignal: the stop flag of a link's threads, with a wait that returns
// as soon as the flag is set, so a thread pausing (a read-failure backoff,
// a retry delay) sleeps without waking on slices and still stops at once.
// A thread blocked elsewhere (in poll() on a port it is probing) hooks an
// action to the stop that wakes it.
//
// Concurrency: any thread may set the flag, read it, wait, or add and drop
// hooks at any time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "util/deadline.h"
#include "util/mutex.h"

namespace tavrin {

class StopSignal {
 public:
  StopSignal() = default;
  explicit StopSignal(bool stopped) : stopped_(stopped) {}
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Runs its action once when the flag is set while the hook lives (at
  // once when the flag is set already). Dropping the hook removes the
  // action; once that returns, the action is not running and never will.
  class Hook {
   public:
    Hook(Hook&& other) noexcept : signal_(std::exchange(other.signal_, nullptr)), id_(other.id_) {}
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;
    Hook& operator=(Hook&&) = delete;
    ~Hook() {
      if (signal_ == nullptr) return;
      MutexLock lock(signal_->mu_);
      signal_->hooks_.erase(id_);
    }

   private:
    friend class StopSignal;
    Hook(const StopSignal* signal, std::uint64_t id) : signal_(signal), id_(id) {}
    const StopSignal* signal_;
    std::uint64_t id_;
  };

  bool stopped() const { return stopped_.load(std::memory_order_acquire); }
  // Sets the flag, runs the hooked actions and wakes every waiter.
  // Idempotent.
  void request_stop() {
    {
      MutexLock lock(mu_);
      if (!stopped_.exchange(true, std::memory_order_acq_rel)) {
        for (auto& [id, action] : hooks_) action();
      }
    }
    cv_.notify_all();
  }

  // `action` runs under the signal's lock: it must be quick and take no
  // lock that may be held while this signal is used (failing a transport,
  // poking an eventfd).
  [[nodiscard]] Hook on_stop(std::function<void()> action) const {
    MutexLock lock(mu_);
    if (stopped()) {
      action();
      return Hook(nullptr, 0);
    }
    const std::uint64_t id = next_hook_++;
    hooks_.emplace(id, std::move(action));
    return Hook(this, id);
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
  mutable std::map<std::uint64_t, std::function<void()>> hooks_ GUARDED_BY(mu_);
  mutable std::uint64_t next_hook_ GUARDED_BY(mu_) = 0;
  mutable std::condition_variable cv_;
};

}  // namespace tavrin
