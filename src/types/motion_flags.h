// When a host motion is emitted and what happens to the motion the box has
// queued but not yet emitted. Both travel in the flags byte of a motion
// frame: timing | pending * 2.
#pragma once

#include <cstdint>
#include <optional>

namespace tavrin {

enum class MotionTiming : std::uint8_t {
  Queued = 0,  // behind the box's pending motion
  Now = 1,     // at once
};

enum class PendingMotion : std::uint8_t {
  Keep = 0,
  Flush = 1,    // emit the pending motion
  Discard = 2,  // drop the pending motion
};

inline constexpr std::uint8_t raw(MotionTiming t) { return static_cast<std::uint8_t>(t); }
inline constexpr std::uint8_t raw(PendingMotion p) { return static_cast<std::uint8_t>(p); }

// The timing numbered `value`, or nothing for a value above 1.
inline constexpr std::optional<MotionTiming> motion_timing_from_raw(std::uint8_t value) {
  if (value > raw(MotionTiming::Now)) return std::nullopt;
  return static_cast<MotionTiming>(value);
}

// The pending treatment numbered `value`, or nothing for a value above 2.
inline constexpr std::optional<PendingMotion> pending_motion_from_raw(std::uint8_t value) {
  if (value > raw(PendingMotion::Discard)) return std::nullopt;
  return static_cast<PendingMotion>(value);
}

// The flags byte: bit 0 the timing, bits 1-2 the pending treatment (so 0x06
// never occurs).
inline constexpr std::uint8_t motion_flags(MotionTiming timing, PendingMotion pending) {
  return static_cast<std::uint8_t>(raw(timing) | raw(pending) << 1);
}

}  // namespace tavrin
