// Optional durations on the wire: an unsigned 16-bit count of milliseconds
// in which 0 means none.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tavrin {

using OptionalDuration = std::optional<std::chrono::nanoseconds>;

// Host to box: none is 0; a duration is its whole milliseconds (truncated),
// 65535 when larger, and 1 when that gives 0 so that a duration never reads
// as none. A negative duration counts as zero and so also becomes 1.
constexpr std::uint16_t encode_optional_duration(OptionalDuration d) {
  if (!d) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*d).count();
  if (ms <= 0) return 1;
  if (ms >= 0xFFFF) return 0xFFFF;
  return static_cast<std::uint16_t>(ms);
}

// Box to host: 0 is none, n is n milliseconds.
constexpr OptionalDuration decode_optional_duration(std::uint16_t ms) {
  if (ms == 0) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

}  // namespace tavrin
