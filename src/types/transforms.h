// The box's transform table as read back from it, and which transforms the
// library lets a caller ask for.
#pragma once

#include <vector>

#include "types/transform.h"

namespace tavrin {

struct Transforms {
  // Bit 0 of the reply's flag byte, passed through; its meaning is the box's.
  bool flag = false;
  std::vector<Transform> entries;  // in reply order

  friend bool operator==(const Transforms&, const Transforms&) = default;
};

// Whether the box can route `t`: two different axes (Swap or Remap), or a
// button remapped onto another usage (Remap only). Mixing an axis and a
// usage, a source usage that is not a button, swapping usages and naming
// one field as both ends are not.
bool is_valid_transform(const Transform& t);

}  // namespace tavrin
