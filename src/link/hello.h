// Hellos: version reports the box sends unasked (sequence byte 0) when it
// boots.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "protocol/frame_type.h"

namespace tavrin {

// True for a frame the reader must treat as a hello rather than a reply.
constexpr bool is_hello(FrameType type, std::uint8_t seq, std::span<const std::uint8_t> payload) {
  return type == FrameType::Reply && seq == 0 && !payload.empty() && payload[0] == 0;
}

// The protocol version a hello reports, or nothing when the payload is not
// a version reply.
std::optional<std::uint8_t> hello_protocol_version(std::span<const std::uint8_t> payload);

}  // namespace tavrin
