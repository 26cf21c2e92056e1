#include "link/write.h"

#include "protocol/frame_codec.h"

namespace tavrin {

Status write_frame(TransportSlot& slot, std::mutex& write_lock, Counters& counters,
                   std::uint8_t seq, FrameType type, std::span<const std::uint8_t> payload) {
  if (const auto version = slot.incompatible()) return Error::protocol_version(*version);
  auto frame = encode(type, seq, payload);
  if (!frame) return std::move(frame).error();
  const TransportPtr transport = slot.current();
  Status written;
  {
    std::lock_guard lock(write_lock);
    written = transport->write_all(*frame);
  }
  if (!written) return written;  // the transport's Io error
  counters.frames_sent.fetch_add(1, std::memory_order_relaxed);
  return {};
}

}  // namespace tavrin
