// The one path by which frame bytes reach the transport.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "link/counters.h"
#include "link/transport_slot.h"
#include "protocol/frame_type.h"
#include "util/result.h"

namespace tavrin {

// Fails with ProtocolVersion while the slot is marked incompatible and with
// PayloadTooLong for a payload over 512 bytes (nothing written in either
// case); otherwise writes the whole frame under `write_lock` and counts it
// as sent once every byte went out. A failed write is an Io error.
Status write_frame(TransportSlot& slot, std::mutex& write_lock, Counters& counters,
                   std::uint8_t seq, FrameType type, std::span<const std::uint8_t> payload);

// The pieces of a link that writing a frame needs, each shared with the
// link, so that the keepalive thread and the reconnect can write frames
// without holding the link itself.
//
// Concurrency: copies may be used from any number of threads at once.
struct WriteCtx {
  std::shared_ptr<TransportSlot> slot;
  std::shared_ptr<std::mutex> write_lock;
  std::shared_ptr<Counters> counters;
  // The link's frame sequence counter; every frame takes the next value.
  std::shared_ptr<std::atomic<std::uint8_t>> seq;

  std::uint8_t next_seq() const { return seq->fetch_add(1, std::memory_order_relaxed); }

  // Writes a frame with the next sequence value (0 included).
  Status send(FrameType type, std::span<const std::uint8_t> payload) const {
    return write_with_seq(next_seq(), type, payload);
  }

  Status write_with_seq(std::uint8_t s, FrameType type,
                        std::span<const std::uint8_t> payload) const {
    return write_frame(*slot, *write_lock, *counters, s, type, payload);
  }
};

}  // namespace tavrin
