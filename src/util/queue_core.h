// QueueCore<T, Store>: the locked store and the receive side shared by
// BoundedQueue (a Ring) and Channel (a deque). Not used directly.
//
// Receivers that block say so (a count under the lock), so a producer
// makes the wake-up system call only when someone is asleep, and a batch
// of values wakes them once.
//
// Concurrency: every member may be called from any number of threads at
// once; one mutex guards the store, the closed flag and the sleeper count.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "util/deadline.h"
#include "util/mutex.h"
#include "util/ready_fd.h"
#include "util/received.h"

namespace tavrin::detail {

template <class T, class Store>
class QueueCore {
 public:
  template <class... StoreArgs>
  explicit QueueCore(StoreArgs&&... args) : items_(std::forward<StoreArgs>(args)...) {}

  // Waits without limit; disconnected once closed and empty.
  Received<T> pop() { return pop_until(kNoDeadline); }

  template <class Rep, class Period>
  Received<T> pop_for(std::chrono::duration<Rep, Period> timeout) {
    return pop_until(deadline_after(timeout));
  }

  Received<T> pop_until(Instant deadline) {
    MutexLock lock(mu_);
    while (items_.empty() && !closed_) {
      sleepers_.fetch_add(1, std::memory_order_relaxed);
      const bool timed_out = !wait_locked(lock, deadline);
      sleepers_.fetch_sub(1, std::memory_order_relaxed);
      if (timed_out && items_.empty() && !closed_) return Received<T>::make_timeout();
    }
    if (items_.empty()) return Received<T>::make_disconnected();
    T v = items_.pop_front();
    update_ready_locked();
    return Received<T>::make_value(std::move(v));
  }

  // Never waits: the oldest value, or nothing.
  std::optional<T> try_pop() {
    MutexLock lock(mu_);
    if (items_.empty()) return std::nullopt;
    T v = items_.pop_front();
    update_ready_locked();
    return v;
  }

  // The sending side is gone: later pushes are discarded, receivers drain
  // what is queued and then see "disconnected". Idempotent.
  void close() {
    {
      MutexLock lock(mu_);
      closed_ = true;
      update_ready_locked();
    }
    ready_cv_.notify_all();
  }

  // Discards everything queued; returns how many values went.
  std::size_t clear() {
    MutexLock lock(mu_);
    const std::size_t n = items_.size();
    items_.clear();
    update_ready_locked();
    return n;
  }

  bool is_closed() const {
    MutexLock lock(mu_);
    return closed_;
  }

  std::size_t size() const {
    MutexLock lock(mu_);
    return items_.size();
  }

  // A descriptor that polls readable while a value waits or once the queue
  // is closed and empty (so a poll loop learns of the end). Made on first
  // use and kept for the queue's life; queues nobody polls never make one.
  // Throws std::system_error when no eventfd can be made.
  std::shared_ptr<ReadyFd> ready_fd() {
    MutexLock lock(mu_);
    if (!ready_) {
      ready_ = std::make_shared<ReadyFd>();
      update_ready_locked();
    }
    return ready_;
  }

  // Wakes every blocked receiver (after pushes that did not), if any.
  void wake_receivers() {
    if (sleepers_seen() > 0) ready_cv_.notify_all();
  }

 protected:
  // Runs `fill` on the store under the lock (unless the queue is closed:
  // then nothing and nullopt) and returns its result. `added` counts the
  // values it appended. With `wake` the receivers asleep are woken after
  // the lock is released: one for one value, all for more.
  template <class Fill>
  auto fill_locked(Fill&& fill, bool wake) -> std::optional<decltype(fill(std::declval<Store&>(),
                                                                         std::declval<std::size_t&>()))> {
    std::size_t added = 0;
    std::uint32_t asleep = 0;
    std::optional<decltype(fill(items_, added))> result;
    {
      MutexLock lock(mu_);
      if (closed_) return std::nullopt;
      result.emplace(fill(items_, added));
      if (added > 0) update_ready_locked();
      asleep = sleepers_.load(std::memory_order_relaxed);
    }
    if (wake && added > 0 && asleep > 0) {
      if (added == 1) {
        ready_cv_.notify_one();
      } else {
        ready_cv_.notify_all();
      }
    }
    return result;
  }

 private:
  // One sleep on the condition variable; false once the deadline passed.
  bool wait_locked(MutexLock& lock, Instant deadline) {
    if (deadline == kNoDeadline) {
      ready_cv_.wait(lock.native());
      return true;
    }
    return ready_cv_.wait_until(lock.native(), deadline) == std::cv_status::no_timeout;
  }

  // Read outside the lock after a push released it: a receiver that went
  // to sleep before that push counted itself under the lock, so the push's
  // lock orders its count before this read.
  std::uint32_t sleepers_seen() const { return sleepers_.load(std::memory_order_relaxed); }

  void update_ready_locked() REQUIRES(mu_) {
    if (!ready_) return;
    const unsigned now = items_.empty() ? (closed_ ? ReadyFd::kEnded : 0u) : ReadyFd::kItems;
    ready_->assign(ReadyFd::kItems | ReadyFd::kEnded, now);
  }

  mutable Mutex mu_;
  std::condition_variable ready_cv_;
  Store items_ GUARDED_BY(mu_);
  bool closed_ GUARDED_BY(mu_) = false;
  // Receivers blocked in pop_until now; changed only under mu_.
  std::atomic<std::uint32_t> sleepers_{0};
  std::shared_ptr<ReadyFd> ready_ GUARDED_BY(mu_);  // lock order: mu_, then the ReadyFd's own
};

}  // namespace tavrin::detail
