// Owned byte strings: frame payloads and reply bodies.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrin {

using Bytes = std::vector<std::uint8_t>;

}  // namespace tavrin
