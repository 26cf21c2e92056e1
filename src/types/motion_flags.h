// When a host motion is emitted and what happens to the motion the box has
// queued but not yet emitted. Both travel in the flags byte of a motion
// frame: timing | pending * 2.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "types/enum_traits.h"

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

template <>
struct EnumTraits<MotionTiming> {
  static constexpr std::array<EnumName<MotionTiming>, 2> kNames = {{
      {MotionTiming::Queued, "Queued"},
      {MotionTiming::Now, "Now"},
  }};
};

inline constexpr auto motion_timing_from_raw = from_raw<MotionTiming>;

template <>
struct EnumTraits<PendingMotion> {
  static constexpr std::array<EnumName<PendingMotion>, 3> kNames = {{
      {PendingMotion::Keep, "Keep"},
      {PendingMotion::Flush, "Flush"},
      {PendingMotion::Discard, "Discard"},
  }};
};

inline constexpr auto pending_motion_from_raw = from_raw<PendingMotion>;

// The flags byte: bit 0 the timing, bits 1-2 the pending treatment (so 0x06
// never occurs).
inline constexpr std::uint8_t motion_flags(MotionTiming timing, PendingMotion pending) {
  return static_cast<std::uint8_t>(raw(timing) | raw(pending) << 1);
}

}  // namespace tavrin
