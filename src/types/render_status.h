// The render option: a mode (0 to 3) and two flags that are the box's.
#pragma once

#include <cstdint>

namespace tavrin {

struct RenderStatus {
  static constexpr std::uint8_t kHighestMode = 3;

  std::uint8_t mode = 0;
  bool flag_a = false;  // reply byte 3
  bool flag_b = false;  // reply byte 4

  bool operator==(const RenderStatus&) const = default;
};

}  // namespace tavrin
