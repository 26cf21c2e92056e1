// Payloads of the transform frame (FrameType::Transform) and the decoding
// of the box's transform table (the reply to query id 16).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "types/transform.h"
#include "types/transforms.h"

namespace tavrin {

using TransformPayload = std::array<std::uint8_t, 8>;

// Op, source class and id (LE), destination class and id (LE), then 1 to
// add or 0 to remove. Classes are 0 to 2 for a usage and 3 for an axis.
TransformPayload transform_payload(const StoredTransform& t, bool add);

// Removes every transform the box holds: op 0, both classes 0xFF, both
// ids 0xFFFF, remove.
inline constexpr TransformPayload kRemoveAllTransforms{0x00, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0x00};

// [16, flag byte, count N, N entries of 7 bytes: op, source class, source
// id LE, destination class, destination id LE]. Fails as a whole when the
// payload is under 3 bytes or ends inside any of the N entries. An entry
// with an op above 1 or an end that names no target (class above 3, or an
// axis above 3) is skipped.
std::optional<Transforms> parse_transforms(std::span<const std::uint8_t> payload);

}  // namespace tavrin
