// Relative motion the host adds to the cloned device: cursor (dx, dy), wheel
// or pan. Deltas are signed and never change sign on their way to the box.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "types/enum_traits.h"

namespace tavrin {

enum class MotionKind : std::uint8_t {
  Cursor = 0,
  Wheel = 1,
  Pan = 2,
};

template <>
struct EnumTraits<MotionKind> {
  static constexpr std::array<EnumName<MotionKind>, 3> kNames = {{
      {MotionKind::Cursor, "Cursor"},
      {MotionKind::Wheel, "Wheel"},
      {MotionKind::Pan, "Pan"},
  }};
};

inline constexpr auto motion_kind_from_raw = from_raw<MotionKind>;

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
