// tavrin_find_ports: the boxes' serial ports as C records.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "capi/array_out.h"
#include "capi/convert.h"
#include "capi/error.h"
#include "capi/ports.h"
#include "tavrin.h"
#include "transport/port_scan.h"

static_assert(sizeof(TavrinPortInfo) == 646);
static_assert(alignof(TavrinPortInfo) == 2);
static_assert(offsetof(TavrinPortInfo, path) == 0);
static_assert(offsetof(TavrinPortInfo, vid) == 512);
static_assert(offsetof(TavrinPortInfo, pid) == 514);
static_assert(offsetof(TavrinPortInfo, serial) == 516);
static_assert(offsetof(TavrinPortInfo, has_serial) == 644);
static_assert(offsetof(TavrinPortInfo, reserved) == 645);

namespace tavrin::capi {

bool port_to_c(const PortInfo& port, TavrinPortInfo& out) {
  if (port.path.size() >= sizeof out.path) return false;
  out = TavrinPortInfo{};
  copy_text(out.path, port.path);
  out.vid = port.vid;
  out.pid = port.pid;
  copy_text(out.serial, port.serial.value_or(""));
  out.has_serial = port.serial.has_value() ? 1 : 0;
  return true;
}

}  // namespace tavrin::capi

extern "C" TAVRIN_API size_t tavrin_find_ports(TavrinPortInfo* out, size_t capacity,
                                               size_t* total) {
  return tavrin::capi::fill_array(out, capacity, total, [] { return tavrin::find_tavrin(); },
                                  tavrin::capi::port_to_c);
}
