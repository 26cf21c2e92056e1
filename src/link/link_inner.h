// LinkInner: the state one Link shares among its copies. Each component is
// shared on its own so the reader and keepalive threads hold just what they
// use and never the LinkInner itself; the LinkInner goes with the last
// Link, and its destructor shuts the threads down. The order in which its
// locks may be held is in link/lock_order.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "link/box_identity.h"
#include "link/caught_frames.h"
#include "link/catch_reg.h"
#include "link/correlation.h"
#include "link/counters.h"
#include "link/lock_order.h"
#include "link/logs.h"
#include "link/port_access.h"
#include "link/reassert_guard.h"
#include "link/reconnect.h"
#include "link/session_notices.h"
#include "link/restart_watch.h"
#include "link/transport_slot.h"
#include "link/update_inbox.h"
#include "link/write.h"
#include "state/desired_state.h"
#include "util/guarded.h"
#include "util/mutex.h"
#include "util/stop_flag.h"
#include "util/wakeup.h"

namespace tavrin {

struct LinkInner {
  explicit LinkInner(TransportPtr transport);
  // Sets the stop flag, wakes the reader out of its read and the keepalive
  // thread out of its sleep, joins the reader and then the keepalive
  // thread, and closes the log queue and the update inbox so their
  // receivers see the link gone.
  ~LinkInner();

  LinkInner(const LinkInner&) = delete;
  LinkInner& operator=(const LinkInner&) = delete;

  WriteCtx writer() const { return {slot, write_lock, counters, seq}; }
  // As writer().write_with_seq, without copying the shares of a WriteCtx:
  // the callers' own handle keeps these pieces alive.
  Status write_with_seq(std::uint8_t s, FrameType type, std::span<const std::uint8_t> payload,
                        Instant deadline = kNoDeadline) const {
    if (deadline == kNoDeadline) deadline = deadline_after(kWriteTimeout);
    return write_frame(*slot, *write_lock, *counters, s, type, payload, deadline);
  }

  // Framing, sequence numbers and correlation.
  std::shared_ptr<TransportSlot> slot;
  std::shared_ptr<WriteLock> write_lock = std::make_shared<WriteLock>();
  std::shared_ptr<std::atomic<std::uint8_t>> seq = std::make_shared<std::atomic<std::uint8_t>>(0);
  std::shared_ptr<PendingMap> pending = std::make_shared<PendingMap>();
  std::shared_ptr<Counters> counters = std::make_shared<Counters>();

  // The consumers the reader feeds, each its feature's own.
  std::shared_ptr<LogQueue> logs = std::make_shared<LogQueue>(kLogQueueCapacity);
  std::shared_ptr<UpdateInbox> updates = std::make_shared<UpdateInbox>();
  std::shared_ptr<CaughtFrames> caught = std::make_shared<CaughtFrames>();

  // Host policy and its serialisation.
  std::shared_ptr<ReconnectLock> reconnect_lock = std::make_shared<ReconnectLock>();
  std::shared_ptr<Wakeup> keepalive_wakeup = std::make_shared<Wakeup>();
  std::shared_ptr<ReassertLock> reassert = std::make_shared<ReassertLock>(keepalive_wakeup);
  std::shared_ptr<RestartWatch> watch = std::make_shared<RestartWatch>(keepalive_wakeup);
  // What the box should hold, under the desired-state lock.
  std::shared_ptr<Guarded<DesiredState>> desired = std::make_shared<Guarded<DesiredState>>();
  // Catch subscriptions; the reader delivers caught events to them.
  std::shared_ptr<CatchRegistry> catches = std::make_shared<CatchRegistry>();

  std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();

  // The box this session belongs to, under the identity lock.
  std::shared_ptr<IdentityCell> identity = std::make_shared<IdentityCell>();
  // Where a reconnect looks for the box and how it opens a port.
  std::shared_ptr<Guarded<PortAccess>> ports =
      std::make_shared<Guarded<PortAccess>>(PortAccess::system());
  // Disconnects, reconnects, restarts and restorations, for subscribers.
  std::shared_ptr<SessionNoticeHub> notices = std::make_shared<SessionNoticeHub>();

  // Ports of other devices the reconnect has probed (see ProbedPorts).
  std::shared_ptr<Guarded<ProbedPorts>> probed = std::make_shared<Guarded<ProbedPorts>>();
  ReconnectCtx reconnect_ctx() const {
    return {writer(), desired, reconnect_lock, identity, reassert, keepalive_wakeup,
            updates,  watch,   notices,        stop,     ports,    probed};
  }

  std::thread reader;
  std::thread keepalive;
};

}  // namespace tavrin
