/*
 * Builds the default port access: the box port scan, and an open through SerialTransport whose
 * error is passed back unchanged.
 */
#include "link/port_access.h"

#include "transport/port_scan.h"
#include "transport/serial_transport.h"

namespace tavrin {

PortAccess PortAccess::system() {
  return PortAccess{
      [] { return find_tavrin(); },
      [](const std::string& path) -> Result<TransportPtr> {
        auto t = SerialTransport::open(path);
        if (!t) return std::move(t).error();
        return TransportPtr(std::move(*t));
      },
  };
}

}  // namespace tavrin
