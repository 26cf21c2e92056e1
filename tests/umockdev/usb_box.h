// The udev description of a fake box: its USB bridge with its tty below it.
#pragma once

#include <string>

namespace tavrin {

// A box's USB bridge with its tty below it, as udev would describe it.
inline std::string usb_box(const std::string& usb_name, const std::string& tty_name,
                    const std::string& serial) {
  std::string s = "P: /devices/pci0000:00/usb1/" + usb_name +
                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=1a86\n"
                  "A: idProduct=55d3\n";
  if (!serial.empty()) s += "A: serial=" + serial + "\n";
  s += "\nP: /devices/pci0000:00/usb1/" + usb_name + "/" + usb_name + ":1.0/tty/" + tty_name +
       "\nN: " + tty_name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + tty_name +
       "\nE: ID_BUS=usb\nE: ID_VENDOR_ID=1a86\nE: ID_MODEL_ID=55d3\n";
  if (!serial.empty()) s += "E: ID_SERIAL_SHORT=" + serial + "\n";
  return s;
}

}  // namespace tavrin
