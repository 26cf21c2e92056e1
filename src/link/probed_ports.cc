/*
 * Keeps path-and-serial keys of probed ports, and drops a key once its port is missing from a
 * scan.
 */
#include "link/probed_ports.h"

#include <algorithm>

namespace tavrin {

void ProbedPorts::forget_gone(const std::vector<PortInfo>& scanned) {
  std::erase_if(probed_, [&](const Key& k) {
    return std::ranges::none_of(scanned, [&](const PortInfo& p) { return key_of(p) == k; });
  });
}

bool ProbedPorts::probed(const PortInfo& port) const { return probed_.contains(key_of(port)); }

void ProbedPorts::note_probed(const PortInfo& port) { probed_.insert(key_of(port)); }

bool foreign_port(const PortInfo& port, const std::optional<std::string>& identity_serial) {
  // With no identity serial no port is foreign; a port without a serial is foreign once the
  // identity has one.
  return identity_serial.has_value() && port.serial != identity_serial;
}

}  // namespace tavrin
