// A box port as the hotplug monitor reports it: what the port scan lists,
// and where the box sits on the USB bus.
//
// Concurrency: no shared state; each scan opens its own udev context.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "types/port.h"

struct udev_device;

namespace tavrin {

struct BoxPort {
  PortInfo port;                              // as find_tavrin lists it
  std::string syspath;                        // the tty's sysfs path, the name device events use
  std::string usb_path;                       // the bridge's kernel name: bus, then ports ("1-1.4")
  std::optional<std::string> manufacturer;    // the bridge's USB texts, when it has them
  std::optional<std::string> product;

  bool operator==(const BoxPort&) const = default;
};

// The box port behind one tty device (from an enumeration or a device
// event), or nothing when find_tavrin would not list it.
std::optional<BoxPort> box_port_of(udev_device* tty);

// The box ports present now: find_tavrin's scan, in its order, with the
// details above. A failed scan gives an empty list.
std::vector<BoxPort> scan_box_ports();

}  // namespace tavrin
