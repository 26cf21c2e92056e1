// One frame as the simulator sees it: type, sequence byte and payload. The
// box records every frame it receives in this form, and tests decode the
// box's output into it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/frame_codec.h"
#include "protocol/frame_type.h"

namespace tavrin::sim {

struct Frame {
  FrameType type{};
  std::uint8_t seq = 0;
  std::vector<std::uint8_t> payload;

  bool operator==(const Frame&) const = default;
};

// The encoded bytes of a frame whose payload fits the 512-byte limit.
// REQUIRES: payload.size() <= kMaxPayload.
std::vector<std::uint8_t> encode_frame(std::uint8_t type, std::uint8_t seq,
                                       std::span<const std::uint8_t> payload);

// Feeds `bytes` to `decoder` and returns the intact frames it yields.
std::vector<Frame> decode_frames(FrameDecoder& decoder, std::span<const std::uint8_t> bytes);

}  // namespace tavrin::sim
