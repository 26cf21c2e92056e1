// ProbedPorts: the ports of other devices a reconnect has already probed.
//
// While the box is away and no port carries its serial number, every port
// with the bridge chip's USB ids is a candidate (the box may come back with
// another serial). Such a port may as well belong to another device on the
// same common chip, so each is probed at most once per appearance: once
// probed and rejected, it is left alone until it leaves the scan. A port
// that goes away and comes back (a re-enumeration) is a new appearance and
// gets one probe again.
//
// Concurrency: a plain value; the link keeps one under its own lock and
// only the reconnect (one attempt at a time) uses it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "types/port.h"

namespace tavrin {

class ProbedPorts {
 public:
  // Forgets every port that is not in `scanned`: it went away, so when it
  // shows up again it is a new appearance.
  void forget_gone(const std::vector<PortInfo>& scanned);
  // True when `port` was probed during its current appearance.
  bool probed(const PortInfo& port) const;
  void note_probed(const PortInfo& port);

 private:
  using Key = std::pair<std::string, std::optional<std::string>>;
  static Key key_of(const PortInfo& port) { return {port.path, port.serial}; }
  std::set<Key> probed_;
};

// Whether `port` belongs to another device than the identity's: the
// identity names a serial number and the port carries another (or none).
bool foreign_port(const PortInfo& port, const std::optional<std::string>& identity_serial);

}  // namespace tavrin
