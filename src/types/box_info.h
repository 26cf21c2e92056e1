// One entry of the box list: the port, what the box reports about itself
// and, when it speaks our protocol, the device it clones.
#pragma once

#include <optional>

#include "types/device_info.h"
#include "types/port.h"
#include "types/version.h"

namespace tavrin {

struct BoxInfo {
  PortInfo port;
  Version version;
  // Absent when the box speaks another protocol version.
  std::optional<DeviceInfo> device_info;

  bool operator==(const BoxInfo&) const = default;
};

}  // namespace tavrin
