// The bearing option: an optional duration and a mode (0 or 1).
#pragma once

#include <cstdint>

#include "types/optional_duration.h"

namespace tavrin {

struct Bearing {
  static constexpr std::uint8_t kHighestMode = 1;

  OptionalDuration duration;
  std::uint8_t mode = 0;

  bool operator==(const Bearing&) const = default;
};

}  // namespace tavrin
