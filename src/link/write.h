// The one path by which frame bytes reach the transport.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "link/counters.h"
#include "link/transport_slot.h"
#include "protocol/frame_type.h"
#include "util/bytes.h"
#include "util/deadline.h"
#include "util/mutex.h"
#include "util/result.h"
#include "util/timings.h"

namespace tavrin {

// The write lock: held for exactly one frame's write_all, and taken against
// the writer's deadline, so a writer stuck behind a stalled one gives up
// in time as well.
using WriteLock = TimedMutex;

// Fails with ProtocolVersion while the slot is marked incompatible and with
// PayloadTooLong for a payload over 512 bytes (nothing written in either
// case); otherwise writes the whole frame under `write_lock` by `deadline`
// and counts it as sent once every byte went out. A failed or late write is
// an Io error; a late one has failed the transport, so the reader takes
// its failure path.
Status write_frame(TransportSlot& slot, WriteLock& write_lock, Counters& counters,
                   std::uint8_t seq, FrameType type, std::span<const std::uint8_t> payload,
                   Instant deadline);

// As write_frame for a burst of frames of one type, each with the next
// sequence byte from `seq` in order, written with one write under the
// write lock. Nothing is written when a payload is over 512 bytes. The
// frames count as sent once every byte of the burst went out.
Status write_frames(TransportSlot& slot, WriteLock& write_lock, Counters& counters,
                    std::atomic<std::uint8_t>& seq, FrameType type,
                    std::span<const Bytes> payloads, Instant deadline);

// The pieces of a link that writing a frame needs, each shared with the
// link, so that the keepalive thread and the reconnect can write frames
// without holding the link itself.
//
// Concurrency: copies may be used from any number of threads at once.
struct WriteCtx {
  std::shared_ptr<TransportSlot> slot;
  std::shared_ptr<WriteLock> write_lock;
  std::shared_ptr<Counters> counters;
  // The link's frame sequence counter; every frame takes the next value.
  std::shared_ptr<std::atomic<std::uint8_t>> seq;

  std::uint8_t next_seq() const { return seq->fetch_add(1, std::memory_order_relaxed); }

  // Writes a frame with the next sequence value (0 included), within
  // kWriteTimeout.
  Status send(FrameType type, std::span<const std::uint8_t> payload) const {
    return write_with_seq(next_seq(), type, payload);
  }

  // Writes by `deadline`; kNoDeadline means within kWriteTimeout, since no
  // write may wait without limit.
  Status write_with_seq(std::uint8_t s, FrameType type, std::span<const std::uint8_t> payload,
                        Instant deadline = kNoDeadline) const {
    if (deadline == kNoDeadline) deadline = deadline_after(kWriteTimeout);
    return write_frame(*slot, *write_lock, *counters, s, type, payload, deadline);
  }
};

}  // namespace tavrin
