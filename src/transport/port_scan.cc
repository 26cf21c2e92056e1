#include "transport/port_scan.h"

#include <libudev.h>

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
std::optional<PortInfo> port_of(udev* ctx, const char* syspath) {
  DevicePtr tty(udev_device_new_from_syspath(ctx, syspath));
  if (!tty) return std::nullopt;
  const char* node = udev_device_get_devnode(tty.get());
  if (node == nullptr) return std::nullopt;
  PortInfo port;
  port.path = node;
  if (!read_usb_parent(tty.get(), port) && !read_usb_properties(tty.get(), port)) {
    return std::nullopt;
  }
  return port;
}

}  // namespace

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

std::vector<PortInfo> find_tavrin() {
  std::vector<PortInfo> boxes;
  for (PortInfo& port : find_ports()) {
    if (port.vid == kTavrinVendorId && port.pid == kTavrinProductId) {
      boxes.push_back(std::move(port));
    }
  }
  return boxes;
}

}  // namespace tavrin
