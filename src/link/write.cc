/*
 * Sends frames. Each write first reads the slot's marker and transport in one look, and refuses
 * while the slot is incompatible. It then encodes into a stack buffer, takes the write lock
 * against the caller's deadline and writes all the bytes. Frames count as sent only after the
 * write succeeds.
 */
#include "link/write.h"

#include "protocol/frame_codec.h"

namespace tavrin {

namespace {

Error write_lock_timed_out() {
  return Error::io("write timed out: another write is stuck (the box is not reading)");
}

// Writes the encoded bytes whole under the lock by the deadline and counts
// `frames` as sent.
Status write_locked(const TransportSlot::WriteTarget& target, WriteLock& write_lock,
                    Counters& counters, std::span<const std::uint8_t> bytes, std::uint64_t frames,
                    Instant deadline) {
  // A writer that cannot get the lock by the deadline gives up with an Io error without touching
  // the transport.
  if (!write_lock.try_lock_until(deadline)) return write_lock_timed_out();
  const Status written = target.transport->write_all_until(bytes, deadline);
  // The lock is released before the result is checked, so a failed write still lets the next
  // writer in.
  write_lock.unlock();
  if (!written) return written;  // the transport's Io error
  counters.frames_sent.fetch_add(frames, std::memory_order_relaxed);
  return {};
}

}  // namespace

Status write_frame(TransportSlot& slot, WriteLock& write_lock, Counters& counters,
                   std::uint8_t seq, FrameType type, std::span<const std::uint8_t> payload,
                   Instant deadline) {
  const auto target = slot.write_target();
  if (target.incompatible) return Error::protocol_version(*target.incompatible);
  // Encoded on the stack: writing a frame allocates nothing.
  FrameBuffer buffer;
  auto frame = encode_into(buffer, type, seq, payload);
  if (!frame) return std::move(frame).error();
  return write_locked(target, write_lock, counters, *frame, 1, deadline);
}

Status write_frames(TransportSlot& slot, WriteLock& write_lock, Counters& counters,
                    std::atomic<std::uint8_t>& seq, FrameType type,
                    std::span<const Bytes> payloads, Instant deadline) {
  // An empty burst writes nothing and takes no sequence number.
  if (payloads.empty()) return {};
  auto target = slot.write_target();
  if (target.incompatible) return Error::protocol_version(*target.incompatible);
  Bytes burst;
  burst.reserve(payloads.size() * kMaxFrame);
  FrameBuffer buffer;
  for (const Bytes& payload : payloads) {
    // Sequence bytes are taken in payload order from an 8-bit counter, so 255 is followed by 0.
    auto frame = encode_into(buffer, type, seq.fetch_add(1, std::memory_order_relaxed), payload);
    if (!frame) return std::move(frame).error();
    burst.insert(burst.end(), frame->begin(), frame->end());
  }
  return write_locked(target, write_lock, counters, burst, payloads.size(), deadline);
}

}  // namespace tavrin
