/*
 * Builds the BoxPort records the hotplug monitor reports. scan_box_ports opens its own udev
 * context, takes the tty syspaths from box_tty_syspaths and hands each tty to box_port_of.
 * box_port_of keeps only ttys that listed_box_port accepts, then adds the tty's syspath and the
 * bridge's kernel name and USB texts.
 */
#include "transport/box_port.h"

#include <libudev.h>

#include <memory>

#include "transport/port_scan.h"

namespace tavrin {

namespace {

// Overloaded so that one deleter type serves the unique_ptrs for both the context and the devices.
struct BoxPortUnref {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

std::optional<std::string> usb_text(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::optional<BoxPort> box_port_of(udev_device* tty) {
  auto port = listed_box_port(tty);
  if (!port) return std::nullopt;
  BoxPort box;
  box.port = std::move(*port);
  box.syspath = udev_device_get_syspath(tty);
  // Owned by `tty`; listed_box_port found it, so it is there.
  if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device")) {
    if (const char* name = udev_device_get_sysname(usb)) box.usb_path = name;
    box.manufacturer = usb_text(udev_device_get_sysattr_value(usb, "manufacturer"));
    box.product = usb_text(udev_device_get_sysattr_value(usb, "product"));
  }
  return box;
}

std::vector<BoxPort> scan_box_ports() {
  std::vector<BoxPort> boxes;
  std::unique_ptr<udev, BoxPortUnref> ctx(udev_new());
  // A failed udev_new gives an empty list, the same as finding no boxes.
  if (!ctx) return boxes;
  for (const std::string& syspath : box_tty_syspaths(ctx.get())) {
    // A tty that went away since the scan comes back null here; listed_box_port returns nothing
    // for null, so it is skipped.
    std::unique_ptr<udev_device, BoxPortUnref> tty(
        udev_device_new_from_syspath(ctx.get(), syspath.c_str()));
    if (auto box = box_port_of(tty.get())) boxes.push_back(std::move(*box));
  }
  return boxes;
}

}  // namespace tavrin
