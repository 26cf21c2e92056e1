// CaughtFrames: the reader's slot for caught motion, usage and traffic
// frames. The catch registry plugs its consumer in here; until one is
// plugged in (or after it is taken out) caught frames are dropped.
//
// The consumer runs on the reader thread and must not block it: it may
// decode the frame and offer copies to bounded queues, nothing more.
//
// Concurrency: set() and clear() may be called from any thread at any
// time, also while the reader delivers; a consumer being replaced may still
// receive the frame the reader is handing over at that moment. One lock
// guards the slot and is never held while the consumer runs.
#pragma once

#include <functional>
#include <memory>

#include "protocol/frame_type.h"
#include "util/bytes.h"
#include "util/mutex.h"

namespace tavrin {

class FrameDispatch;

class CaughtFrames {
 public:
  using Consumer = std::function<void(FrameType type, const Bytes& payload)>;

  void set(Consumer consumer);
  void clear();
  bool has_consumer() const;

  // Hands the frame to the consumer, if any.
  void deliver(FrameType type, const Bytes& payload) const;

  // Registers the reader's handler for the three caught-event types.
  static void install(FrameDispatch& dispatch, std::shared_ptr<CaughtFrames> slot);

 private:
  mutable Mutex mu_;
  std::shared_ptr<const Consumer> consumer_ GUARDED_BY(mu_);
};

}  // namespace tavrin
