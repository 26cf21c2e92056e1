#include "sim/frame.h"

#include <cstdlib>
#include <utility>

namespace tavrin::sim {

std::vector<std::uint8_t> encode_frame(std::uint8_t type, std::uint8_t seq,
                                       std::span<const std::uint8_t> payload) {
  auto bytes = encode_raw(type, seq, payload);
  // The simulator builds every payload itself and keeps it within the limit;
  // an over-long one is a bug in the simulator, not a wire condition.
  if (!bytes) std::abort();
  return std::move(bytes).value();
}

std::vector<Frame> decode_frames(FrameDecoder& decoder, std::span<const std::uint8_t> bytes) {
  std::vector<Frame> frames;
  decoder.feed(bytes, [&](FrameType type, std::uint8_t seq, std::vector<std::uint8_t>&& payload) {
    frames.push_back(Frame{type, seq, std::move(payload)});
  });
  return frames;
}

}  // namespace tavrin::sim
