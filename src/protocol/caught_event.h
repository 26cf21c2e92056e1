// The box's caught-event frames (motion 12, usage 15, traffic 22) and the
// catch-table frame (11) the host sends.
//
// Pure functions; call them from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "protocol/frame_type.h"
#include "types/catch_event.h"
#include "types/catch_filter.h"
#include "util/bytes.h"

namespace tavrin {

inline constexpr std::size_t kCaughtMotionSize = 13;
inline constexpr std::size_t kCaughtUsageMinSize = 7;
inline constexpr std::size_t kCaughtTrafficMinSize = 12;

// Decodes a caught-event payload of the given frame type. Nothing for a
// payload too short, a class or direction out of range, a usage list that
// does not decode, or a frame type that carries no event: such a frame is
// never delivered half-decoded.
std::optional<CatchEvent> decode_caught_event(FrameType type, std::span<const std::uint8_t> payload);

// Encodes an event as the box sends it (the simulator and tests use it).
Bytes encode_caught_event(const CatchEvent& event);
FrameType caught_frame_type(const CatchEvent& event);

enum class CatchOp : std::uint8_t { Remove = 0, Add = 1 };

// One catch-table change: class byte, id, direction, operation, capture.
Bytes catch_entry_payload(const CatchFilter& filter, CatchOp op);
// The removal of every blanket entry: FF FF FF 00 00 00.
Bytes blanket_removal_payload();

// The catch-state reply (query 7): at least 19 bytes of kind 7. Entries are
// read while both the announced count and the payload last; an entry naming
// no class (other than 255 with id 0xFFFF) or a direction above 4 is
// skipped.
std::optional<CatchState> parse_catch_state(std::span<const std::uint8_t> payload);

}  // namespace tavrin
