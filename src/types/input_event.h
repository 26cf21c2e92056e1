// InputEvent: one edge of decoded input (a usage went down or up) or one
// step of axis motion, with the box timestamp of the report it came from.
#pragma once

#include <cstdint>

#include "types/catch_event.h"
#include "types/usage.h"

namespace tavrin {

enum class InputKind : std::uint8_t { Press = 0, Release = 1, Motion = 2 };

struct InputEvent {
  std::uint32_t stamp = 0;
  std::uint8_t domain = 0;
  InputKind kind = InputKind::Press;
  Usage usage;         // Press and Release
  MotionEvent motion;  // Motion
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace tavrin
