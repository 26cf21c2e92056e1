// Conversions between TavrinTransform / TavrinTransforms and the core's
// transforms.
#pragma once

#include <optional>

#include "tavrin.h"
#include "types/transform.h"
#include "types/transforms.h"

namespace tavrin::capi {

// A transform whose op is 0 or 1 and whose two targets are valid lock
// targets; nothing otherwise. The pairing is the core's to check.
std::optional<Transform> transform_from_c(const TavrinTransform& record);
TavrinTransform transform_to_c(const Transform& transform);
// The first 32 entries in reply order; the rest of the record zero.
TavrinTransforms transforms_to_c(const Transforms& transforms);

}  // namespace tavrin::capi
