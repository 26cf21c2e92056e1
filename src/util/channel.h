// Channel<T>: an unbounded multi-producer multi-consumer queue with the same
// receive side as BoundedQueue (blocking, timed and polling receives;
// "disconnected" after close() once drained).
//
// Used for the link's incoming-data channel (firmware-update answers).
//
// Concurrency: any number of threads may send, receive and close at once.
#pragma once

#include <deque>
#include <utility>

#include "util/queue_core.h"

namespace tavrin {

namespace detail {

// The deque behind a Channel, with the Ring's interface.
template <class T>
class DequeStore {
 public:
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void push_back(T&& v) { items_.push_back(std::move(v)); }
  T pop_front() {
    T v = std::move(items_.front());
    items_.pop_front();
    return v;
  }
  void clear() { items_.clear(); }

 private:
  std::deque<T> items_;
};

}  // namespace detail

template <class T>
class Channel : public detail::QueueCore<T, detail::DequeStore<T>> {
 public:
  // False (and the value discarded) when the channel is closed.
  bool send(T v) {
    return this
        ->fill_locked(
            [&](detail::DequeStore<T>& items, std::size_t& added) {
              items.push_back(std::move(v));
              added = 1;
              return true;
            },
            true)
        .has_value();
  }
};

}  // namespace tavrin
