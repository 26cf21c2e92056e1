// The box's statistics. Only `session` means something to the library: it
// changes when the box restarts. The other values, in reply order, are the
// box's and are passed through.
#pragma once

#include <cstdint>

namespace tavrin {

struct Stats {
  std::uint32_t value0 = 0;  // reply bytes 1-4
  std::uint32_t value1 = 0;  // reply bytes 5-8
  std::uint16_t value2 = 0;  // reply bytes 9-10
  std::uint32_t value3 = 0;  // reply bytes 11-14
  std::uint16_t value4 = 0;  // reply bytes 15-16
  std::uint32_t value5 = 0;  // reply bytes 17-20
  std::uint32_t value6 = 0;  // reply bytes 21-24
  std::uint32_t value7 = 0;  // reply bytes 25-28
  std::uint16_t session = 0;  // reply bytes 29-30

  bool operator==(const Stats&) const = default;
};

}  // namespace tavrin
