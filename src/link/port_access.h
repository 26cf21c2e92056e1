// How a reconnect finds and opens box ports: the port scan and the serial
// transport by default. Tests put in their own (a simulator behind a pty
// listed as a box port) to exercise the reconnect without a USB bus.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "transport/transport.h"
#include "types/port.h"
#include "util/result.h"

namespace tavrin {

struct PortAccess {
  // The box ports in scan order (find_tavrin).
  std::function<std::vector<PortInfo>()> scan;
  // Opens one of them (SerialTransport::open).
  std::function<Result<TransportPtr>(const std::string& path)> open;

  static PortAccess system();
};

}  // namespace tavrin
