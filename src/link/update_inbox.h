// UpdateInbox: the firmware-update answers (FrameType::UpdateStatus) the
// reader receives, for the update that waits for them.
//
// A box may send update-status frames at any time, and nothing reads them
// unless an update runs, so the inbox keeps them only while an update has
// armed it, and then at most kCapacity (the oldest going first). Whatever
// arrives unarmed or overflows is dropped and counted. A running update
// holds an Armed token for as long as it waits for answers.
//
// The inbox also keeps the answers an update step set aside for a later
// step (stored(): at most 64, oldest dropped). A reconnect empties both.
//
// Concurrency: the reader offers, any thread receives, arms, clears; one
// lock guards the arming count and the queue has its own. offer() never
// blocks.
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

  // Keeps the inbox armed while it lives (tokens may overlap).
  class Armed {
   public:
    explicit Armed(UpdateInbox& inbox) : inbox_(&inbox) { inbox_->armed_.fetch_add(1); }
    Armed(Armed&& other) noexcept : inbox_(std::exchange(other.inbox_, nullptr)) {}
    Armed& operator=(Armed&&) = delete;
    Armed(const Armed&) = delete;
    ~Armed() {
      if (inbox_) inbox_->armed_.fetch_sub(1);
    }

   private:
    UpdateInbox* inbox_;
  };

  UpdateInbox() : queue_(kCapacity) {}

  // Starts keeping answers; they are kept until the token goes. Answers
  // already queued stay.
  [[nodiscard]] Armed arm() { return Armed(*this); }
  bool armed() const { return armed_.load(std::memory_order_acquire) > 0; }

  // The reader's offer: queued when armed (the oldest dropped when full),
  // else dropped. Both drops are counted. Returns whether it was queued.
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

  // Answers dropped: arriving unarmed, or pushing out the oldest.
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  // Registers the reader's handler for FrameType::UpdateStatus: marks the
  // box as having answered, then offers the payload.
  static void install(FrameDispatch& dispatch, std::shared_ptr<UpdateInbox> inbox,
                      std::shared_ptr<RestartWatch> watch);

 private:
  BoundedQueue<Bytes> queue_;
  StoredFrames stored_;
  std::atomic<int> armed_{0};
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace tavrin
