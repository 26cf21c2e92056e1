// One USB serial port found by the port scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin {

struct PortInfo {
  std::string path;                   // device node, e.g. "/dev/ttyACM0"
  std::optional<std::string> serial;  // USB serial number; absent when the device reports none
  std::uint16_t vid = 0;              // USB vendor id
  std::uint16_t pid = 0;              // USB product id

  bool operator==(const PortInfo&) const = default;
};

}  // namespace tavrin
