// Finding the serial ports a box may sit behind, through libudev.
//
// Concurrency: no shared state; each call opens its own udev context, so
// any thread may scan at any time.
#pragma once

#include <cstdint>
#include <vector>

#include "types/port.h"

namespace tavrin {

// The box's USB serial bridge (a WCH CH343 with the box's product id).
inline constexpr std::uint16_t kTavrinVendorId = 0x1A86;
inline constexpr std::uint16_t kTavrinProductId = 0x55D3;

// Every USB serial port, in the order udev enumerates them. Ports that are
// not on USB are left out; a failed enumeration gives an empty list.
std::vector<PortInfo> find_ports();

// The entries of find_ports() that are boxes (vendor 0x1A86, product
// 0x55D3), in the same order.
std::vector<PortInfo> find_tavrin();

}  // namespace tavrin
