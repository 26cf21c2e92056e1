// BoundedQueue<T>: a multi-producer multi-consumer queue of fixed capacity
// that never blocks its producers: when it is full, push discards the
// oldest value to make room and says so. Receivers block, wait with a
// deadline or poll; after close() they drain what is left and then see
// "disconnected".
//
// The values live in one array that grows up to the capacity and is then
// reused (no allocation per value). A producer with several values at once
// appends them under one lock and wakes the receivers once (push_all);
// receivers are woken only when one is asleep.
//
// Used for the link's log lines (1024, drops not counted) and the caught
// events of each catch subscription (256, drops counted by the caller).
//
// Concurrency: any number of threads may push, pop and close at once.
#pragma once

#include <cassert>
#include <cstddef>
#include <utility>

#include "util/queue_core.h"
#include "util/ring.h"

namespace tavrin {

enum class PushOutcome {
  Queued,         // appended, nothing lost
  DroppedOldest,  // appended after discarding the oldest value
  Closed,         // the queue is closed; the value was discarded
};

// What push_all did with a batch.
struct BatchOutcome {
  std::size_t queued = 0;   // values appended
  std::size_t dropped = 0;  // older values discarded to make room
  bool closed = false;      // the queue is closed; the batch was discarded
};

template <class T>
class BoundedQueue : public detail::QueueCore<T, detail::Ring<T>> {
  using Core = detail::QueueCore<T, detail::Ring<T>>;

 public:
  explicit BoundedQueue(std::size_t capacity) : Core(capacity), capacity_(capacity) {
    assert(capacity > 0);
  }

  PushOutcome push(T v) { return push_one(std::move(v), true); }
  // As push, but blocked receivers are woken only by a later
  // wake_receivers(): a producer with many values at once wakes each
  // receiver once instead of once per value.
  PushOutcome push_quiet(T v) { return push_one(std::move(v), false); }

  // Appends every value of `values` in order under one lock, each as push
  // would (the oldest discarded when full), and wakes the receivers once.
  // A range of references is copied, a range yielding rvalues is moved.
  template <class Range>
  BatchOutcome push_all(Range&& values) {
    return push_all(values, [](auto&& v) -> decltype(auto) { return std::forward<decltype(v)>(v); });
  }

  // As push_all, appending `take(v)` for each element v: a range of
  // pointers can be copied from or moved from without a view adaptor.
  template <class Range, class Take>
  BatchOutcome push_all(Range&& values, Take take) {
    std::size_t appended = 0;
    auto r = this->fill_locked(
        [&](detail::Ring<T>& items, std::size_t& added) {
          std::size_t dropped = 0;
          for (auto&& v : values) {
            if (items.full()) {
              (void)items.pop_front();
              ++dropped;
            }
            items.push_back(take(std::forward<decltype(v)>(v)));
            ++added;
          }
          appended = added;
          return dropped;
        },
        true);
    if (!r) return BatchOutcome{0, 0, true};
    return BatchOutcome{appended, *r, false};
  }

  std::size_t capacity() const { return capacity_; }

 private:
  PushOutcome push_one(T v, bool wake) {
    const auto r = this->fill_locked(
        [&](detail::Ring<T>& items, std::size_t& added) {
          const bool dropped = items.full();
          if (dropped) (void)items.pop_front();
          items.push_back(std::move(v));
          added = 1;
          return dropped;
        },
        wake);
    if (!r) return PushOutcome::Closed;
    return *r ? PushOutcome::DroppedOldest : PushOutcome::Queued;
  }

  const std::size_t capacity_;
};

}  // namespace tavrin
