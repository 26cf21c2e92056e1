// UpdateInbox: the firmware-update answers (FrameType::UpdateStatus) the
// reader receives, for the update that waits for them.
//
// A box may send update-status frames at any time. The inbox keeps every
// one, so an answer that arrives before its step starts waiting is still
// found (a step drops what is stale for it before it sends), but at most
// kCapacity: a box that sends answers nobody reads cannot make it grow
// without bound. The oldest goes first, and each drop is counted.
//
// The inbox also keeps the answers an update step set aside for a later
// step (stored(): at most 64, oldest dropped). A reconnect empties both.
//
// Concurrency: the reader offers, any thread receives and clears; the
// queue and the stored list each have their own lock. offer() never blocks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "link/stored_frames.h"
#include "util/bounded_queue.h"
#include "util/bytes.h"
#include "util/deadline.h"
#include "util/received.h"

namespace tavrin {

class FrameDispatch;
class RestartWatch;

class UpdateInbox {
 public:
  static constexpr std::size_t kCapacity = 64;

  UpdateInbox() : queue_(kCapacity) {}

  // The reader's offer: queued, the oldest dropped and counted when full.
  // False only once the inbox is closed (the payload is dropped and
  // counted).
  bool offer(Bytes payload);

  // The oldest queued answer, waiting until `deadline` / for `timeout`.
  Received<Bytes> pop_until(Instant deadline) { return queue_.pop_until(deadline); }
  template <class Rep, class Period>
  Received<Bytes> pop_for(std::chrono::duration<Rep, Period> timeout) {
    return queue_.pop_for(timeout);
  }
  std::optional<Bytes> try_pop() { return queue_.try_pop(); }
  std::size_t size() const { return queue_.size(); }

  // Answers set aside for a later step.
  StoredFrames& stored() { return stored_; }
  // Keeps an answer for a later step (at most 64, oldest dropped).
  void hold(Bytes payload) { stored_.hold(std::move(payload)); }

  // Empties the queue and the stored answers (a reconnect); returns how
  // many queued answers went.
  std::size_t clear();
  // The link is gone: receivers drain and then see "disconnected".
  void close() { queue_.close(); }

  // Answers dropped: pushed out by a newer one, or offered after close().
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  // Registers the reader's handler for FrameType::UpdateStatus: marks the
  // box as having answered, then offers the payload.
  static void install(FrameDispatch& dispatch, std::shared_ptr<UpdateInbox> inbox,
                      std::shared_ptr<RestartWatch> watch);

 private:
  BoundedQueue<Bytes> queue_;
  StoredFrames stored_;
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace tavrin
