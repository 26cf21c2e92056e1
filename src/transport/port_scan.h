// Finding the serial ports a box may sit behind, through libudev.
//
// Concurrency: no shared state; each call opens its own udev context, so
// any thread may scan at any time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/port.h"

struct udev;
struct udev_device;

namespace tavrin {

// The box's USB serial bridge (a WCH CH343 with the box's product id).
inline constexpr std::uint16_t kTavrinVendorId = 0x1A86;
inline constexpr std::uint16_t kTavrinProductId = 0x55D3;

// Every USB serial port, in the order udev enumerates them. Ports that are
// not on USB are left out; a failed enumeration gives an empty list.
std::vector<PortInfo> find_ports();

// The box ports (vendor 0x1A86, product 0x55D3 on the USB device they hang
// under), in the order a tty enumeration lists them. Only box bridges are
// looked at, so the cost grows with the boxes, not with the machine's ttys.
std::vector<PortInfo> find_tavrin();

// One tty looked up directly, without a scan: the box port whose tty has
// this kernel name ("ttyACM0"; a '/' in a node below /dev is '!'), or
// whose character device number is `devnum`. Nothing when there is no such
// tty, it has no node, or it is not a box port.
std::optional<PortInfo> box_port_by_sysname(std::string_view sysname);
std::optional<PortInfo> box_port_by_devnum(dev_t devnum);

// The ttys find_tavrin reads, by syspath, in the order it lists them.
std::vector<std::string> box_tty_syspaths(udev* ctx);

// What find_tavrin lists for this tty device (one from an enumeration or a
// device event): its port when the tty hangs below a box bridge and reads
// as a box port, else nothing. find_tavrin lists exactly the ttys below the
// bridges for which this gives a port.
std::optional<PortInfo> listed_box_port(udev_device* tty);

}  // namespace tavrin
