// The spread option. Both values are the box's and are passed through.
#pragma once

#include <cstdint>

namespace tavrin {

struct SpreadStatus {
  std::uint16_t value16 = 0;  // reply bytes 2-3
  std::uint32_t value32 = 0;  // reply bytes 4-7

  bool operator==(const SpreadStatus&) const = default;
};

}  // namespace tavrin
