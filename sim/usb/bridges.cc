/*
 * Keeps the umockdev testbed in step with simulated boxes. plug makes a new Box or reuses a known
 * one, and plug_box writes a udev description of a bridge and its tty into the testbed, then
 * serves the box on that tty's master through PtyBox. pull undoes this for unplug, replug and the
 * destructor. plugged_ holds the bridges present now, and made_ holds every box made, so a
 * returning serial gets its earlier Box and state back. next_ advances on every plug_box, even a
 * failing one, so names never repeat.
 */
#include "sim/usb/bridges.h"

#include <unistd.h>

namespace tavrin::sim {

namespace {

// Sysfs form of the device paths describe writes, so pull names the same nodes.
constexpr char kUsbRoot[] = "/sys/devices/pci0000:00/usb1/";

// The bridge with its tty below it, as udev would describe them.
std::string describe(const std::string& usb, const std::string& tty, const std::string& serial) {
  // Two records separated by a blank line: the bridge, then its tty under interface 1.0; for
  // example, bridge 1-2 with ttyACM1 gives a child path ending 1-2/1-2:1.0/tty/ttyACM1.
  std::string s = "P: /devices/pci0000:00/usb1/" + usb +
                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=1a86\n"
                  "A: idProduct=55d3\nA: manufacturer=WCH.CN\nA: product=Tavrin box\n";
  if (!serial.empty()) s += "A: serial=" + serial + "\n";
  s += "\nP: /devices/pci0000:00/usb1/" + usb + "/" + usb + ":1.0/tty/" + tty + "\nN: " + tty +
       "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + tty +
       "\nE: ID_BUS=usb\nE: ID_VENDOR_ID=1a86\nE: ID_MODEL_ID=55d3\n";
  if (!serial.empty()) s += "E: ID_SERIAL_SHORT=" + serial + "\n";
  return s;
}

}  // namespace

// Pulls every bridge still plugged, so each pty hangs up and the testbed loses its nodes.
Bridges::~Bridges() {
  for (Plugged& p : plugged_) pull(p);
}

// A non-empty serial already plugged is refused, while empty serials may repeat, each one making a
// new box.
bool Bridges::plug(const std::string& serial, std::string& error) {
  for (const Plugged& p : plugged_) {
    if (!serial.empty() && p.serial == serial) {
      error = "a box with serial " + serial + " is plugged in already";
      return false;
    }
  }
  // A serial seen before is that box coming back.
  if (!serial.empty()) {
    if (auto known = box(serial)) return plug_box(serial, std::move(known), error);
  }
  // Each box its own MAC, counted from the simulator's default.
  BoxConfig config;
  // The sixth MAC byte becomes 1 for the first box made, 2 for the second, and so on.
  config.mac[5] = static_cast<std::uint8_t>(made_.size() + 1);
  auto box = std::make_shared<Box>(config);
  // Recorded before plug_box runs, so box() finds it even if plugging fails.
  made_.emplace_back(serial, box);
  return plug_box(serial, std::move(box), error);
}

bool Bridges::plug_box(const std::string& serial, std::shared_ptr<Box> box, std::string& error) {
  Plugged p;
  p.serial = serial;
  // For example, next_ 3 gives bridge 1-3 and tty ttyACM2.
  p.usb = "1-" + std::to_string(next_);
  p.tty = "ttyACM" + std::to_string(next_ - 1);
  ++next_;
  GError* gerror = nullptr;
  if (!umockdev_testbed_add_from_string(testbed_, describe(p.usb, p.tty, serial).c_str(),
                                        &gerror)) {
    error = gerror ? gerror->message : "cannot add devices";
    if (gerror) g_error_free(gerror);
    return false;
  }
  p.master = umockdev_testbed_get_dev_fd(testbed_, ("/dev/" + p.tty).c_str());
  auto server = PtyBox::adopt(box, p.master);
  if (!server) {
    error = server.error().message();
    return false;
  }
  p.server = std::move(*server);
  p.box = std::move(box);
  plugged_.push_back(std::move(p));
  return true;
}

std::vector<Bridges::Plugged>::iterator Bridges::find(const std::string& serial) {
  // An empty serial selects the most recently plugged entry, the last in plugged_.
  if (serial.empty()) return plugged_.empty() ? plugged_.end() : plugged_.end() - 1;
  for (auto it = plugged_.begin(); it != plugged_.end(); ++it) {
    if (it->serial == serial) return it;
  }
  return plugged_.end();
}

// The pty hangs up, the tty's remove event goes out, and the devices go,
// the tty before its parent (the testbed sends no event and never closes a
// node's master by itself).
void Bridges::pull(Plugged& p) {
  if (!p.server) return;
  p.server->unplug();
  p.server.reset();
  ::close(p.master);
  const std::string usb = kUsbRoot + p.usb;
  const std::string tty = usb + "/" + p.usb + ":1.0/tty/" + p.tty;
  umockdev_testbed_uevent(testbed_, tty.c_str(), "remove");
  umockdev_testbed_remove_device(testbed_, tty.c_str());
  umockdev_testbed_remove_device(testbed_, usb.c_str());
}

bool Bridges::unplug(const std::string& serial, std::string& error) {
  const auto it = find(serial);
  if (it == plugged_.end()) {
    error = serial.empty() ? "no box is plugged in" : "no box with serial " + serial;
    return false;
  }
  pull(*it);
  plugged_.erase(it);
  return true;
}

bool Bridges::replug(const std::string& serial, std::string& error) {
  const auto it = find(serial);
  if (it == plugged_.end()) {
    error = serial.empty() ? "no box is plugged in" : "no box with serial " + serial;
    return false;
  }
  // Serial and box are copied out before erase invalidates the iterator; the box comes back under
  // the next bridge and tty names.
  const std::string kept_serial = it->serial;
  std::shared_ptr<Box> box = it->box;
  pull(*it);
  plugged_.erase(it);
  return plug_box(kept_serial, std::move(box), error);
}

// Searches newest first, so an empty serial yields the last box made; returns null when nothing
// matches.
std::shared_ptr<Box> Bridges::box(const std::string& serial) const {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    if (serial.empty() || it->first == serial) return it->second;
  }
  return nullptr;
}

}  // namespace tavrin::sim
