// A direction: an edge of a usage, a sign of motion, or a USB flow.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "types/enum_traits.h"

namespace tavrin {

enum class Direction : std::uint8_t {
  Both = 0,      // both edges, or motion of either sign
  Positive = 1,  // the press edge, positive motion; the IN flow of USB traffic
  Negative = 2,  // the release edge, negative motion; the OUT flow of USB traffic
  With = 3,      // motion along the box's bearing, measured when the box emits
  Against = 4,   // motion against the box's bearing, measured when the box emits
  // The USB-traffic names of Positive and Negative.
  IN = Positive,
  OUT = Negative,
};

// With and Against are measured against the bearing at emit time; anything
// addressed before the bearing is applied cannot take them.
inline constexpr bool is_bearing_relative(Direction d) {
  return d == Direction::With || d == Direction::Against;
}

// "Both", "Positive", "Negative", "With" or "Against" (IN and OUT print as
// Positive and Negative, being the same values).
template <>
struct EnumTraits<Direction> {
  static constexpr std::array<EnumName<Direction>, 5> kNames = {{
      {Direction::Both, "Both"},
      {Direction::Positive, "Positive"},
      {Direction::Negative, "Negative"},
      {Direction::With, "With"},
      {Direction::Against, "Against"},
  }};
};

inline constexpr auto direction_from_raw = from_raw<Direction>;

}  // namespace tavrin
