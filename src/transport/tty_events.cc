#include "transport/tty_events.h"

#include <libudev.h>

#include <cerrno>
#include <string_view>

namespace tavrin {

namespace {

struct EventDeviceUnref {
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

TtyEvent tty_event_of(udev_device* dev) {
  TtyEvent event;
  event.syspath = udev_device_get_syspath(dev);
  const char* action = udev_device_get_action(dev);
  if (action != nullptr && std::string_view(action) == "remove") {
    event.kind = TtyEvent::Kind::Removed;
    return event;
  }
  // "add", "change", "move" and the rest: whatever the tty is now decides.
  event.kind = TtyEvent::Kind::Appeared;
  if (const char* old = udev_device_get_property_value(dev, "DEVPATH_OLD")) {
    event.old_syspath = std::string("/sys") + old;
  }
  event.box = box_port_of(dev);
  return event;
}

}  // namespace

Result<std::unique_ptr<TtyEvents>> TtyEvents::open() {
  udev* ctx = udev_new();
  if (ctx == nullptr) return Error::io_os(errno, "cannot watch for boxes: udev: ");
  // "udev": events after udev's rules ran, so the node and its
  // permissions are in place when a box is reported.
  udev_monitor* monitor = udev_monitor_new_from_netlink(ctx, "udev");
  if (monitor == nullptr) {
    const int err = errno;
    udev_unref(ctx);
    return Error::io_os(err, "cannot watch for boxes: udev monitor: ");
  }
  int r = udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr);
  if (r >= 0) r = udev_monitor_enable_receiving(monitor);
  const int fd = udev_monitor_get_fd(monitor);
  if (r < 0 || fd < 0) {
    udev_monitor_unref(monitor);
    udev_unref(ctx);
    return Error::io_os(r < 0 ? -r : EBADF, "cannot watch for boxes: udev monitor: ");
  }
  return std::unique_ptr<TtyEvents>(new TtyEvents(ctx, monitor, fd));
}

TtyEvents::~TtyEvents() {
  udev_monitor_unref(monitor_);
  udev_unref(ctx_);
}

std::optional<TtyEvent> TtyEvents::next() {
  for (;;) {
    errno = 0;
    std::unique_ptr<udev_device, EventDeviceUnref> dev(udev_monitor_receive_device(monitor_));
    if (dev) return tty_event_of(dev.get());
    if (errno == EINTR) continue;
    if (errno == ENOBUFS) {
      TtyEvent overflow;
      overflow.kind = TtyEvent::Kind::Overflow;
      return overflow;
    }
    // EAGAIN: nothing waits. Anything else consumed what was there.
    return std::nullopt;
  }
}

}  // namespace tavrin
