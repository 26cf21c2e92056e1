// QueueCore<T>: the locked deque and the receive side shared by
// BoundedQueue and Channel. Not used directly.
//
// Concurrency: every member may be called from any number of threads at
// once; one mutex guards the deque and the closed flag.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "util/deadline.h"
#include "util/ready_fd.h"
#include "util/received.h"

namespace tavrin::detail {

template <class T>
class QueueCore {
 public:
  // Waits without limit; disconnected once closed and empty.
  Received<T> pop() { return pop_until(kNoDeadline); }

  template <class Rep, class Period>
  Received<T> pop_for(std::chrono::duration<Rep, Period> timeout) {
    return pop_until(deadline_after(timeout));
  }

  Received<T> pop_until(Instant deadline) {
    std::unique_lock lock(mu_);
    const auto ready = [&] { return !items_.empty() || closed_; };
    if (deadline == kNoDeadline) {
      ready_cv_.wait(lock, ready);
    } else if (!ready_cv_.wait_until(lock, deadline, ready)) {
      return Received<T>::make_timeout();
    }
    return take_front_locked();
  }

  // Never waits: the oldest value, or nothing.
  std::optional<T> try_pop() {
    std::lock_guard lock(mu_);
    if (items_.empty()) return std::nullopt;
    T v = std::move(items_.front());
    items_.pop_front();
    update_ready_locked();
    return v;
  }

  // The sending side is gone: later pushes are discarded, receivers drain
  // what is queued and then see "disconnected". Idempotent.
  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      update_ready_locked();
    }
    ready_cv_.notify_all();
  }

  // Discards everything queued; returns how many values went.
  std::size_t clear() {
    std::lock_guard lock(mu_);
    const std::size_t n = items_.size();
    items_.clear();
    update_ready_locked();
    return n;
  }

  bool is_closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }

  std::size_t size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

  // A descriptor that polls readable while a value waits or once the queue
  // is closed and empty (so a poll loop learns of the end). Made on first
  // use and kept for the queue's life; queues nobody polls never make one.
  // Throws std::system_error when no eventfd can be made.
  std::shared_ptr<ReadyFd> ready_fd() {
    std::lock_guard lock(mu_);
    if (!ready_) {
      ready_ = std::make_shared<ReadyFd>();
      update_ready_locked();
    }
    return ready_;
  }

 protected:
  // Appends under the lock; `make_room` runs first with the lock held and
  // returns whether it discarded the oldest value. False when closed.
  // With `wake` false the receivers are not woken: the producer promises a
  // later wake_receivers() (a batch of values, one wake-up).
  template <class MakeRoom>
  std::optional<bool> push_locked(T&& v, MakeRoom&& make_room, bool wake = true) {
    bool dropped = false;
    {
      std::lock_guard lock(mu_);
      if (closed_) return std::nullopt;
      dropped = make_room(items_);
      items_.push_back(std::move(v));
      update_ready_locked();
    }
    if (wake) ready_cv_.notify_one();
    return dropped;
  }

 public:
  // Wakes every blocked receiver (after pushes that did not).
  void wake_receivers() { ready_cv_.notify_all(); }

 protected:

 private:
  Received<T> take_front_locked() {
    if (items_.empty()) return Received<T>::make_disconnected();
    T v = std::move(items_.front());
    items_.pop_front();
    update_ready_locked();
    return Received<T>::make_value(std::move(v));
  }

  void update_ready_locked() {
    if (!ready_) return;
    const unsigned now = items_.empty() ? (closed_ ? ReadyFd::kEnded : 0u) : ReadyFd::kItems;
    ready_->assign(ReadyFd::kItems | ReadyFd::kEnded, now);
  }

  mutable std::mutex mu_;
  std::condition_variable ready_cv_;
  std::deque<T> items_;
  bool closed_ = false;
  std::shared_ptr<ReadyFd> ready_;  // lock order: mu_, then the ReadyFd's own
};

}  // namespace tavrin::detail
