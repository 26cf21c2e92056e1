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
// guards the slot and is never held while the consumer runs. deliver() runs
// on one thread at a time (the reader's): it keeps its own share of the
// consumer and looks under the lock only after a set() or clear(), so a
// frame costs no lock and no reference count.
#pragma once

#include <atomic>
#include <cstdint>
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

  // Hands the frame to the consumer, if any. A consumer taken out stays
  // alive (its share kept by the deliverer) until the next frame.
  void deliver(FrameType type, const Bytes& payload) const;

  // Registers the reader's handler for the three caught-event types.
  static void install(FrameDispatch& dispatch, std::shared_ptr<CaughtFrames> slot);

 private:
  mutable Mutex mu_;
  std::shared_ptr<const Consumer> consumer_ GUARDED_BY(mu_);
  // Bumped (under mu_) by every set() and clear().
  std::atomic<std::uint64_t> version_{0};
  // The deliverer's own copy of consumer_ and the version it was taken at;
  // only the delivering thread touches them.
  mutable std::shared_ptr<const Consumer> seen_;
  mutable std::uint64_t seen_version_ = 0;
};

}  // namespace tavrin
