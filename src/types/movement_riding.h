// The movement-riding option: how long the box rides movement, or none.
#pragma once

#include "types/optional_duration.h"

namespace tavrin {

struct MovementRiding {
  OptionalDuration duration;

  bool operator==(const MovementRiding&) const = default;
};

}  // namespace tavrin
