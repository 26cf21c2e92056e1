// BoundedQueue<T>: a multi-producer multi-consumer queue of fixed capacity
// that never blocks its producers: when it is full, push discards the
// oldest value to make room and says so. Receivers block, wait with a
// deadline or poll; after close() they drain what is left and then see
// "disconnected".
//
// Used for the link's log lines (1024, drops not counted) and the caught
// events of each catch subscription (256, drops counted by the caller).
//
// Concurrency: any number of threads may push, pop and close at once.
#pragma once

#include <cassert>
#include <cstddef>

#include "util/queue_core.h"

namespace tavrin {

enum class PushOutcome {
  Queued,         // appended, nothing lost
  DroppedOldest,  // appended after discarding the oldest value
  Closed,         // the queue is closed; the value was discarded
};

template <class T>
class BoundedQueue : public detail::QueueCore<T> {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) { assert(capacity > 0); }

  PushOutcome push(T v) { return push_batched(std::move(v), true); }
  // As push, but blocked receivers are woken only by a later
  // wake_receivers(): a producer with many values at once wakes each
  // receiver once instead of once per value.
  PushOutcome push_quiet(T v) { return push_batched(std::move(v), false); }

  std::size_t capacity() const { return capacity_; }

 private:
  PushOutcome push_batched(T v, bool wake) {
    const auto r = this->push_locked(std::move(v), [this](std::deque<T>& items) {
      if (items.size() < capacity_) return false;
      items.pop_front();
      return true;
    }, wake);
    if (!r) return PushOutcome::Closed;
    return *r ? PushOutcome::DroppedOldest : PushOutcome::Queued;
  }

  const std::size_t capacity_;
};

}  // namespace tavrin
