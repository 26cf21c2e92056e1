// Reply correlation: the pending map pairs each reply the reader decodes
// with the query or transfer waiting for it, by sequence byte.
//
// Concurrency: any number of caller threads register and cancel while the
// reader thread delivers. The pending lock is held for one map operation;
// deliver() takes the entry out under it and puts the payload into the
// waiter's one-slot channel right after releasing it. Nothing here blocks.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "protocol/frame_type.h"
#include "util/bytes.h"
#include "util/one_slot.h"

namespace tavrin {

// One query or transfer waiting for its reply.
struct PendingEntry {
  std::uint64_t id = 0;
  OneSlotSender<Bytes> reply;
  // FrameType::Reply for queries, FrameType::TransferReply for transfers.
  FrameType reply_type = FrameType::Reply;
  // The query id (9 for options) or the transfer's selector byte.
  std::uint8_t expected_byte0 = 0;
};

// What a waiter keeps after registering.
struct Registration {
  std::uint64_t id = 0;
  std::uint8_t seq = 0;
  OneSlotReceiver<Bytes> reply;
};

class PendingMap {
 public:
  // Registers a waiter under the next free non-zero sequence byte taken
  // from `seq_counter` (the link's frame counter). Sequence byte 0 belongs
  // to the box's hellos and is never used here. When all 255 are busy the
  // entry holding the next non-zero value is replaced; its waiter then sees
  // its channel closed.
  Registration register_entry(std::atomic<std::uint8_t>& seq_counter, FrameType reply_type,
                              std::uint8_t expected_byte0);

  // Hands `payload` to the waiter registered under `seq` when the frame
  // type and payload byte 0 are the ones it expects; otherwise drops it
  // (late replies, replies to cancelled entries, wrong byte 0). Returns
  // whether a waiter took it.
  bool deliver(FrameType type, std::uint8_t seq, Bytes&& payload);

  // Removes the entry at `seq` only if it is still the one with `id`, so a
  // newer entry that reused the sequence byte survives.
  bool cancel(std::uint8_t seq, std::uint64_t id);

  // Entries waiting now.
  std::size_t size() const;

 private:
  mutable std::mutex mu_;
  std::array<std::optional<PendingEntry>, 256> entries_;  // guarded by mu_
  std::size_t count_ = 0;                                 // guarded by mu_
  std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace tavrin
