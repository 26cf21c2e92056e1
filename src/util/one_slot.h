// A one-slot channel: one value travels from one sender to one receiver.
//
//   auto [tx, rx] = make_one_slot<Payload>();
//   tx.send(p);                     // never blocks; later sends are ignored
//   auto r = rx.recv_until(deadline);  // value, timeout or disconnected
//
// Dropping the sender without sending closes the slot: the receiver sees
// "disconnected" at once instead of waiting out its deadline.
//
// Concurrency: the sender and the receiver may be used on different threads
// at the same time; each end itself belongs to one thread at a time.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "util/deadline.h"
#include "util/received.h"

namespace tavrin {

namespace detail {

template <class T>
struct OneSlotState {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<T> value;
  bool sent = false;
  bool sender_gone = false;
};

}  // namespace detail

template <class T>
class OneSlotSender {
 public:
  explicit OneSlotSender(std::shared_ptr<detail::OneSlotState<T>> s) : s_(std::move(s)) {}
  OneSlotSender(OneSlotSender&&) noexcept = default;
  OneSlotSender& operator=(OneSlotSender&& other) noexcept {
    if (this != &other) {
      close();
      s_ = std::move(other.s_);
    }
    return *this;
  }
  OneSlotSender(const OneSlotSender&) = delete;
  OneSlotSender& operator=(const OneSlotSender&) = delete;
  ~OneSlotSender() { close(); }

  // Puts the value into the slot unless one was sent before. Never blocks.
  // Returns whether the value was taken. The sender is spent afterwards:
  // the receiver is woken once, and dropping the sender later takes no
  // lock that the woken receiver would have to wait for.
  bool send(T v) {
    if (!s_) return false;
    {
      std::lock_guard lock(s_->mu);
      s_->value = std::move(v);
      s_->sent = true;
    }
    s_->cv.notify_all();
    s_.reset();
    return true;
  }

 private:
  void close() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mu);
      s_->sender_gone = true;
    }
    s_->cv.notify_all();
    s_.reset();
  }

  std::shared_ptr<detail::OneSlotState<T>> s_;
};

template <class T>
class OneSlotReceiver {
 public:
  explicit OneSlotReceiver(std::shared_ptr<detail::OneSlotState<T>> s) : s_(std::move(s)) {}

  // The value once it is there; "disconnected" when the sender went away
  // without sending (or the value was already taken); "timeout" at deadline.
  Received<T> recv_until(Instant deadline) {
    std::unique_lock lock(s_->mu);
    const auto ready = [&] { return s_->value.has_value() || s_->sender_gone || s_->sent; };
    if (deadline == kNoDeadline) {
      s_->cv.wait(lock, ready);
    } else if (!s_->cv.wait_until(lock, deadline, ready)) {
      return Received<T>::make_timeout();
    }
    if (!s_->value) return Received<T>::make_disconnected();
    T v = std::move(*s_->value);
    s_->value.reset();
    return Received<T>::make_value(std::move(v));
  }

  template <class Rep, class Period>
  Received<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    return recv_until(deadline_after(timeout));
  }

  std::optional<T> try_recv() {
    std::lock_guard lock(s_->mu);
    std::optional<T> v = std::move(s_->value);
    s_->value.reset();
    return v;
  }

 private:
  std::shared_ptr<detail::OneSlotState<T>> s_;
};

template <class T>
std::pair<OneSlotSender<T>, OneSlotReceiver<T>> make_one_slot() {
  auto s = std::make_shared<detail::OneSlotState<T>>();
  return {OneSlotSender<T>(s), OneSlotReceiver<T>(s)};
}

}  // namespace tavrin
