// Relative motion the host adds to the cloned device: cursor (dx, dy), wheel
// or pan. Deltas are signed and never change sign on their way to the box.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrin {

enum class MotionKind : std::uint8_t {
  Cursor = 0,
  Wheel = 1,
  Pan = 2,
};

inline constexpr std::uint8_t raw(MotionKind k) { return static_cast<std::uint8_t>(k); }

// The motion kind numbered `value`, or nothing for a value above 2.
inline constexpr std::optional<MotionKind> motion_kind_from_raw(std::uint8_t value) {
  if (value > raw(MotionKind::Pan)) return std::nullopt;
  return static_cast<MotionKind>(value);
}

inline constexpr std::string_view to_string(MotionKind k) {
  switch (k) {
    case MotionKind::Cursor: return "Cursor";
    case MotionKind::Wheel: return "Wheel";
    case MotionKind::Pan: return "Pan";
  }
  return "Unknown";
}

// One motion. Only the fields of its kind mean anything: dx and dy for a
// cursor motion, delta for wheel and pan; the others stay 0.
struct Motion {
  MotionKind kind = MotionKind::Cursor;
  std::int16_t dx = 0;
  std::int16_t dy = 0;
  std::int16_t delta = 0;

  static constexpr Motion cursor(std::int16_t dx, std::int16_t dy) {
    return {MotionKind::Cursor, dx, dy, 0};
  }
  static constexpr Motion wheel(std::int16_t delta) { return {MotionKind::Wheel, 0, 0, delta}; }
  static constexpr Motion pan(std::int16_t delta) { return {MotionKind::Pan, 0, 0, delta}; }

  friend constexpr bool operator==(const Motion&, const Motion&) = default;
};

}  // namespace tavrin
