// Channel<T>: an unbounded multi-producer multi-consumer queue with the same
// receive side as BoundedQueue (blocking, timed and polling receives;
// "disconnected" after close() once drained).
//
// Used for the link's incoming-data channel (firmware-update answers).
//
// Concurrency: any number of threads may send, receive and close at once.
#pragma once

#include "util/queue_core.h"

namespace tavrin {

template <class T>
class Channel : public detail::QueueCore<T> {
 public:
  // False (and the value discarded) when the channel is closed.
  bool send(T v) {
    return this->push_locked(std::move(v), [](std::deque<T>&) { return false; }).has_value();
  }
};

}  // namespace tavrin
