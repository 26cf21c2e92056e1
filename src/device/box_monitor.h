// BoxMonitor: reports box ports arriving and leaving, as the system's
// device events announce them, without a thread of its own and without
// polling.
//
// The caller's receives do the work: under the lock they read the waiting
// tty events, turn them into arrivals and departures (BoxPresence) and
// queue those; between events they wait in poll() on the event socket and
// on a ReadyFd that is readable while records are queued and once the
// monitor closes. fd() is an epoll descriptor over both, for callers'
// own loops. Only records that follow from one event (or one rescan, after
// the system dropped events) are queued at a time, so the queue holds at
// most about twice the boxes attached.
//
// Concurrency: every member may be called from any thread at once. close()
// may run while other threads wait in recv_until(): it wakes them, they
// return Disconnected, and close() returns once none is inside. No call may
// begin after close() has begun; the destructor calls it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "device/box_presence.h"
#include "transport/tty_events.h"
#include "util/deadline.h"
#include "util/mutex.h"
#include "util/ready_fd.h"
#include "util/received.h"
#include "util/result.h"

namespace tavrin {

struct HotplugRecord {
  PresenceChange::Kind kind = PresenceChange::Kind::Arrived;
  std::uint64_t at_ns = 0;  // CLOCK_MONOTONIC when the change was learned of
  BoxPort box;
};

struct MonitorOptions {
  bool enumerate = false;              // report the boxes present at the start as arrivals
  std::optional<std::string> serial;   // only boxes with this USB serial (ASCII case ignored)
};

class BoxMonitor {
 public:
  // Starts listening, then scans what is present. Error::Io when device
  // events cannot be watched or no descriptor can be made.
  static Result<std::unique_ptr<BoxMonitor>> open(MonitorOptions options);
  ~BoxMonitor();
  BoxMonitor(const BoxMonitor&) = delete;
  BoxMonitor& operator=(const BoxMonitor&) = delete;

  // The next record when one is queued or follows from waiting events.
  // Nothing once closing.
  std::optional<HotplugRecord> try_recv();
  // Waits until `deadline` (kNoDeadline: without limit); Disconnected at
  // once when closing.
  Received<HotplugRecord> recv_until(Instant deadline);
  // Readable while a record is queued or an event waits, and once closing.
  int fd() const { return poll_fd_; }
  // Wakes every waiter and waits until no call is inside.
  void close();

 private:
  // Counts a call inside the monitor for close().
  class Visit;

  BoxMonitor(MonitorOptions options, std::unique_ptr<TtyEvents> events,
             std::unique_ptr<ReadyFd> ready, int poll_fd);
  void start() EXCLUDES(mu_);
  std::optional<HotplugRecord> take() REQUIRES(mu_);
  void apply(const TtyEvent& event) REQUIRES(mu_);
  void queue(const BoxPresence::Changes& changes) REQUIRES(mu_);
  bool wanted(const BoxPort& box) const;
  // Waits until an event or a record may be there; false at the deadline.
  bool wait(Instant deadline) const;

  const MonitorOptions options_;
  const int events_fd_;
  const std::unique_ptr<ReadyFd> ready_;
  const int poll_fd_;

  Mutex mu_;
  std::condition_variable idle_;  // with mu_: callers_ fell to 0
  const std::unique_ptr<TtyEvents> events_ PT_GUARDED_BY(mu_);
  BoxPresence presence_ GUARDED_BY(mu_);
  std::deque<HotplugRecord> queued_ GUARDED_BY(mu_);
  bool closing_ GUARDED_BY(mu_) = false;
  int callers_ GUARDED_BY(mu_) = 0;
};

}  // namespace tavrin
