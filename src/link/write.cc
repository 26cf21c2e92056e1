#include "link/write.h"

#include "protocol/frame_codec.h"

namespace tavrin {

namespace {

Error write_lock_timed_out() {
  return Error::io("write timed out: another write is stuck (the box is not reading)");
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
  if (!write_lock.try_lock_until(deadline)) return write_lock_timed_out();
  const Status written = target.transport->write_all_until(*frame, deadline);
  write_lock.unlock();
  if (!written) return written;  // the transport's Io error
  counters.frames_sent.fetch_add(1, std::memory_order_relaxed);
  return {};
}

}  // namespace tavrin
