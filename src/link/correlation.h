// Reply correlation: the pending map pairs each reply the reader decodes
// with the query or transfer waiting for it, by sequence byte.
//
// The map owns one reply cell per sequence byte for its whole life, so a
// query allocates nothing: registering claims a cell, the reader moves the
// reply's payload into it and wakes the waiter through a futex on the
// cell's event word (one wake, no second lock hand-off), and the waiter
// takes the payload out and frees the cell.
//
// Concurrency: any number of caller threads register, wait and cancel
// while the reader thread delivers. The pending lock is held for one cell
// operation; the futex wake happens after it is released. Nothing here
// blocks except a waiter's own timed wait.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "protocol/frame_type.h"
#include "util/bytes.h"
#include "util/deadline.h"
#include "util/mutex.h"
#include "util/received.h"

namespace tavrin {

class PendingMap;

// The receiving end of one registration: waits for the reply that the
// reader hands to the registration's cell.
class ReplyReceiver {
 public:
  ReplyReceiver() = default;
  ReplyReceiver(PendingMap* map, std::uint8_t seq, std::uint64_t id) : map_(map), seq_(seq), id_(id) {}
  ReplyReceiver(ReplyReceiver&& other) noexcept;
  ReplyReceiver& operator=(ReplyReceiver&& other) noexcept;
  ReplyReceiver(const ReplyReceiver&) = delete;
  ReplyReceiver& operator=(const ReplyReceiver&) = delete;
  // A reply that arrived but was never taken is dropped with the receiver.
  ~ReplyReceiver();

  // The reply once it is there; "disconnected" when the entry was replaced
  // (all sequence bytes busy) or cancelled; "timeout" at the deadline, the
  // entry then still waiting.
  Received<Bytes> recv_until(Instant deadline);
  template <class Rep, class Period>
  Received<Bytes> recv_for(std::chrono::duration<Rep, Period> timeout) {
    return recv_until(deadline_after(timeout));
  }

 private:
  void release();

  PendingMap* map_ = nullptr;
  std::uint8_t seq_ = 0;
  std::uint64_t id_ = 0;
};

// What a waiter keeps after registering. The map must outlive it.
struct Registration {
  std::uint64_t id = 0;
  std::uint8_t seq = 0;
  ReplyReceiver reply;
};

class PendingMap {
 public:
  PendingMap() = default;
  PendingMap(const PendingMap&) = delete;
  PendingMap& operator=(const PendingMap&) = delete;

  // Registers a waiter under the next free non-zero sequence byte taken
  // from `seq_counter` (the link's frame counter). Sequence byte 0 belongs
  // to the box's hellos and is never used here. When all 255 are busy the
  // entry holding the next non-zero value is replaced; its waiter then sees
  // its channel closed.
  Registration register_entry(std::atomic<std::uint8_t>& seq_counter, FrameType reply_type,
                              std::uint8_t expected_byte0) EXCLUDES(mu_);

  // Hands `payload` to the waiter registered under `seq` when the frame
  // type and payload byte 0 are the ones it expects; otherwise drops it
  // (late replies, replies to cancelled entries, wrong byte 0). Returns
  // whether a waiter took it. Never blocks.
  bool deliver(FrameType type, std::uint8_t seq, Bytes&& payload) EXCLUDES(mu_);

  // Removes the entry at `seq` only if it is still the one with `id`, so a
  // newer entry that reused the sequence byte survives.
  bool cancel(std::uint8_t seq, std::uint64_t id) EXCLUDES(mu_);

  // Entries waiting for their reply now.
  std::size_t size() const EXCLUDES(mu_);

  // The link is going away: every waiter sees its channel closed at once,
  // and a registration made from now on is closed from the start, so no
  // thread of the link sits out a reply timeout during shutdown.
  void close() EXCLUDES(mu_);

 private:
  friend class ReplyReceiver;

  enum class CellState : std::uint8_t { Free, Waiting, Delivered };

  // One sequence byte's entry: the PendingEntry of a query or transfer.
  struct Cell {
    // Bumped on every delivery, replacement and cancel; the waiter sleeps
    // on it (futex), so it is the only member read without the lock.
    std::atomic<std::uint32_t> event{0};
    CellState state = CellState::Free;
    std::uint64_t id = 0;
    // FrameType::Reply for queries, FrameType::TransferReply for transfers.
    FrameType reply_type = FrameType::Reply;
    // The query id (9 for options) or the transfer's selector byte.
    std::uint8_t expected_byte0 = 0;
    Bytes payload;
  };

  // Outcome of a waiter's look at its cell.
  enum class Look { Pending, Taken, Gone };
  Look take_if_delivered(std::uint8_t seq, std::uint64_t id, Bytes& out) EXCLUDES(mu_);
  std::uint32_t event_of(std::uint8_t seq) const;
  void wait_event(std::uint8_t seq, std::uint32_t seen, Instant deadline);
  void signal(std::uint8_t seq);
  void free_cell(Cell& cell) REQUIRES(mu_);

  mutable Mutex mu_;
  std::array<Cell, 256> cells_ GUARDED_BY(mu_);
  std::size_t waiting_ GUARDED_BY(mu_) = 0;
  bool closed_ GUARDED_BY(mu_) = false;
  std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace tavrin
