// A direction: an edge of a usage, a sign of motion, or a USB flow.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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

inline constexpr std::uint8_t raw(Direction d) { return static_cast<std::uint8_t>(d); }

// The direction numbered `value`, or nothing for a value above 4.
inline constexpr std::optional<Direction> direction_from_raw(std::uint8_t value) {
  if (value > raw(Direction::Against)) return std::nullopt;
  return static_cast<Direction>(value);
}

// With and Against are measured against the bearing at emit time; anything
// addressed before the bearing is applied cannot take them.
inline constexpr bool is_bearing_relative(Direction d) {
  return d == Direction::With || d == Direction::Against;
}

// "Both", "Positive", "Negative", "With" or "Against" (IN and OUT print as
// Positive and Negative, being the same values).
inline constexpr std::string_view to_string(Direction d) {
  switch (d) {
    case Direction::Both: return "Both";
    case Direction::Positive: return "Positive";
    case Direction::Negative: return "Negative";
    case Direction::With: return "With";
    case Direction::Against: return "Against";
  }
  return "Unknown";
}

}  // namespace tavrin
