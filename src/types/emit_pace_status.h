// The emit-pacing option. The values are the box's and are passed through.
#pragma once

#include <cstdint>
#include <optional>

namespace tavrin {

struct EmitPaceStatus {
  static constexpr std::uint8_t kHighestMode = 2;

  std::uint8_t mode = 0;                       // 0, 1 or 2
  std::uint16_t mode_value = 0;                // reply bytes 3-4; 0 unless mode is 2
  std::uint16_t value_a = 0;                   // reply bytes 5-6
  std::optional<std::uint16_t> optional_value;  // reply bytes 7-8; 0 on the wire is none
  std::uint16_t value_b = 0;                   // reply bytes 9-10
  bool flag = false;                           // reply byte 11

  bool operator==(const EmitPaceStatus&) const = default;
};

}  // namespace tavrin
