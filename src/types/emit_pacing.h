// How the box paces what it emits: mode 0 or 1, or mode 2 with a value.
#pragma once

#include <cstdint>

namespace tavrin {

struct EmitPacing {
  std::uint8_t mode = 0;
  // Used with mode 2 only; modes 0 and 1 send 0.
  std::uint16_t value = 0;

  static constexpr EmitPacing mode0() { return {0, 0}; }
  static constexpr EmitPacing mode1() { return {1, 0}; }
  static constexpr EmitPacing mode2(std::uint16_t v) { return {2, v}; }
};

}  // namespace tavrin
