#include "transport/port_scan.h"

#include <libudev.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

namespace {

struct UdevUnref {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevUnref>;
using DevicePtr = std::unique_ptr<udev_device, UdevUnref>;

// A USB id as udev shows it: up to four hex digits ("1a86").
std::optional<std::uint16_t> parse_usb_id(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string_view s(text);
  if (s.empty() || s.size() > 4) return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<std::string> text_of(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// Fills ids and serial from the USB device the tty hangs under.
bool read_usb_parent(udev_device* tty, PortInfo& port) {
  // The parent is owned by `tty`; it must not be unreferenced.
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
  if (usb == nullptr) return false;
  const auto vid = parse_usb_id(udev_device_get_sysattr_value(usb, "idVendor"));
  const auto pid = parse_usb_id(udev_device_get_sysattr_value(usb, "idProduct"));
  if (!vid || !pid) return false;
  port.vid = *vid;
  port.pid = *pid;
  port.serial = text_of(udev_device_get_sysattr_value(usb, "serial"));
  return true;
}

// Fills ids and serial from the properties udev's USB rules set on the tty
// itself; used when the USB parent cannot be read.
bool read_usb_properties(udev_device* tty, PortInfo& port) {
  const char* bus = udev_device_get_property_value(tty, "ID_BUS");
  if (bus != nullptr && std::string_view(bus) != "usb") return false;
  const auto vid = parse_usb_id(udev_device_get_property_value(tty, "ID_VENDOR_ID"));
  const auto pid = parse_usb_id(udev_device_get_property_value(tty, "ID_MODEL_ID"));
  if (!vid || !pid) return false;
  port.vid = *vid;
  port.pid = *pid;
  port.serial = text_of(udev_device_get_property_value(tty, "ID_SERIAL_SHORT"));
  return true;
}

// The port behind one enumerated tty, or nothing when it has no device node
// or is not on USB. Devices udev has not finished setting up are kept: a
// port whose permissions are not in place yet fails to open, which the
// caller sees as an io error.
std::optional<PortInfo> port_of_tty(udev_device* tty) {
  const char* node = udev_device_get_devnode(tty);
  if (node == nullptr) return std::nullopt;
  PortInfo port;
  port.path = node;
  if (!read_usb_parent(tty, port) && !read_usb_properties(tty, port)) return std::nullopt;
  return port;
}

std::optional<PortInfo> port_of(udev* ctx, const char* syspath) {
  if (syspath == nullptr) return std::nullopt;
  DevicePtr tty(udev_device_new_from_syspath(ctx, syspath));
  if (!tty) return std::nullopt;
  return port_of_tty(tty.get());
}

// The USB devices that are box bridges, matched by libudev on their ids so
// that only they are read. The patterns accept either case of the hex
// digits, as parse_usb_id does.
std::vector<std::string> box_bridges(udev* ctx) {
  std::vector<std::string> found;
  EnumeratePtr scan(udev_enumerate_new(ctx));
  if (!scan || udev_enumerate_add_match_subsystem(scan.get(), "usb") < 0 ||
      udev_enumerate_add_match_sysattr(scan.get(), "idVendor", "1[aA]86") < 0 ||
      udev_enumerate_add_match_sysattr(scan.get(), "idProduct", "55[dD]3") < 0 ||
      udev_enumerate_scan_devices(scan.get()) < 0) {
    return found;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan.get())) {
    found.emplace_back(udev_list_entry_get_name(entry));
  }
  return found;
}

// The ttys below one bridge, by syspath.
void ttys_below(udev* ctx, const std::string& bridge, std::vector<std::string>& out) {
  DevicePtr parent(udev_device_new_from_syspath(ctx, bridge.c_str()));
  EnumeratePtr scan(udev_enumerate_new(ctx));
  if (!parent || !scan || udev_enumerate_add_match_parent(scan.get(), parent.get()) < 0 ||
      udev_enumerate_add_match_subsystem(scan.get(), "tty") < 0 ||
      udev_enumerate_scan_devices(scan.get()) < 0) {
    return;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan.get())) {
    out.emplace_back(udev_list_entry_get_name(entry));
  }
}

std::optional<PortInfo> port_of_device(udev_device* tty) {
  if (tty == nullptr) return std::nullopt;
  if (const char* subsystem = udev_device_get_subsystem(tty);
      subsystem == nullptr || std::string_view(subsystem) != "tty") {
    return std::nullopt;
  }
  return port_of_tty(tty);
}

bool is_box(const PortInfo& port) {
  return port.vid == kTavrinVendorId && port.pid == kTavrinProductId;
}

bool is_box_bridge(udev_device* usb) {
  return parse_usb_id(udev_device_get_sysattr_value(usb, "idVendor")) == kTavrinVendorId &&
         parse_usb_id(udev_device_get_sysattr_value(usb, "idProduct")) == kTavrinProductId;
}

// Whether some USB device above the tty is a box bridge: the tty is one
// that box_bridges() and ttys_below() reach.
bool below_box_bridge(udev_device* tty) {
  for (udev_device* up = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
       up != nullptr;
       up = udev_device_get_parent_with_subsystem_devtype(up, "usb", "usb_device")) {
    if (is_box_bridge(up)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> box_tty_syspaths(udev* ctx) {
  std::vector<std::string> ttys;
  for (const std::string& bridge : box_bridges(ctx)) ttys_below(ctx, bridge, ttys);
  std::sort(ttys.begin(), ttys.end());
  ttys.erase(std::unique(ttys.begin(), ttys.end()), ttys.end());
  return ttys;
}

std::optional<PortInfo> listed_box_port(udev_device* tty) {
  if (tty == nullptr || !below_box_bridge(tty)) return std::nullopt;
  auto port = port_of_device(tty);
  if (port && is_box(*port)) return port;
  return std::nullopt;
}

std::vector<PortInfo> find_ports() {
  std::vector<PortInfo> ports;
  UdevPtr ctx(udev_new());
  if (!ctx) return ports;
  EnumeratePtr scan(udev_enumerate_new(ctx.get()));
  if (!scan || udev_enumerate_add_match_subsystem(scan.get(), "tty") < 0 ||
      udev_enumerate_scan_devices(scan.get()) < 0) {
    return ports;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan.get())) {
    if (auto port = port_of(ctx.get(), udev_list_entry_get_name(entry))) {
      ports.push_back(std::move(*port));
    }
  }
  return ports;
}

// Only the box bridges and the ttys below them are read, so the cost grows
// with the boxes attached, not with the ttys of the machine. The ttys are
// put in syspath order, the order a tty enumeration gives.
std::vector<PortInfo> find_tavrin() {
  std::vector<PortInfo> boxes;
  UdevPtr ctx(udev_new());
  if (!ctx) return boxes;
  for (const std::string& syspath : box_tty_syspaths(ctx.get())) {
    auto port = port_of(ctx.get(), syspath.c_str());
    if (port && is_box(*port)) boxes.push_back(std::move(*port));
  }
  return boxes;
}

std::optional<PortInfo> box_port_by_sysname(std::string_view sysname) {
  UdevPtr ctx(udev_new());
  if (!ctx) return std::nullopt;
  const std::string name(sysname);
  DevicePtr tty(udev_device_new_from_subsystem_sysname(ctx.get(), "tty", name.c_str()));
  auto port = port_of_device(tty.get());
  if (port && is_box(*port)) return port;
  return std::nullopt;
}

std::optional<PortInfo> box_port_by_devnum(dev_t devnum) {
  UdevPtr ctx(udev_new());
  if (!ctx) return std::nullopt;
  DevicePtr tty(udev_device_new_from_devnum(ctx.get(), 'c', devnum));
  auto port = port_of_device(tty.get());
  if (port && is_box(*port)) return port;
  return std::nullopt;
}

}  // namespace tavrin
