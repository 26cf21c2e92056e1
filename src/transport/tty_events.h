// The system's device events for serial ports (ttys), read from udev's
// monitor socket, with what each means for the box ports.
//
// The socket is filtered to the tty subsystem (in the kernel where libudev
// can), so only serial ports coming and going make its descriptor
// readable. Events are read without waiting; callers wait on fd().
//
// Concurrency: not thread-safe; one caller at a time (the hotplug monitor
// holds its lock around every call).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "transport/box_port.h"
#include "util/result.h"

struct udev;
struct udev_monitor;

namespace tavrin {

struct TtyEvent {
  enum class Kind {
    Appeared,  // added, changed or moved here: `box` says whether it is a box port now
    Removed,   // gone: `syspath` names it
    Overflow,  // the system dropped events: what is present must be scanned again
  };
  Kind kind = Kind::Appeared;
  std::string syspath;
  std::string old_syspath;   // for a move: where the tty was before (else empty)
  std::optional<BoxPort> box;
};

class TtyEvents {
 public:
  // Starts listening. Error::Io when udev or its socket cannot be had.
  static Result<std::unique_ptr<TtyEvents>> open();
  ~TtyEvents();
  TtyEvents(const TtyEvents&) = delete;
  TtyEvents& operator=(const TtyEvents&) = delete;

  // Readable while an event waits.
  int fd() const { return fd_; }
  // The next event, or nothing when none waits. Never blocks.
  std::optional<TtyEvent> next();

 private:
  TtyEvents(udev* ctx, udev_monitor* monitor, int fd) : ctx_(ctx), monitor_(monitor), fd_(fd) {}

  udev* ctx_;
  udev_monitor* monitor_;
  int fd_;
};

}  // namespace tavrin
