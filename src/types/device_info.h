// What the box reports about the device it clones.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavrin {

struct DeviceInfo {
  // Values of `kind`; any other reported value is stored as kUnknown.
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kKeyboard = 1;
  static constexpr std::uint8_t kMouse = 2;

  std::array<std::uint8_t, 8> ids{};  // as sent
  bool flag0 = false;
  bool flag1 = false;
  std::uint8_t kind = kUnknown;
  std::string name;  // UTF-8, invalid sequences replaced

  bool operator==(const DeviceInfo&) const = default;
};

}  // namespace tavrin
