// Reconnect: finds the session's box again after its port failed (or when a
// caller asks), checks it with probes, swaps its new port into the link and
// sends the desired state again.
//
// The reader thread runs auto_reconnect after a failed read: it retries
// with backoff (100 ms doubling to 2 s, waiting on the stop signal) until
// the box is back or the link is released. A caller's forced attempt runs
// reconnect once. Attempts never overlap (the reconnect lock).
//
// The old port is put out of use before any probe: the slot gets the
// Disconnected placeholder (so commands fail at once with "transport
// disconnected (reconnecting)"), the old transport is failed, which wakes
// the reader out of its read and lets the last share go, and only then is
// the box looked for. A port held for the whole session (exclusive open,
// lock file) is thereby free again when the same box is probed on the same
// path.
//
// A port whose serial number differs from the box's is probed at most once
// per appearance (ProbedPorts), so another device on the same bridge chip
// is not queried again at every round while the box is away. A box that
// answers on the session number last recorded kept its state and has its
// clip report adopted; one on another session restarted while away and is
// left to the restart recovery, which gives it everything.
//
// Concurrency: reconnect may be called from any thread; it takes the
// reconnect lock, then briefly the identity lock, then the reassert guard
// for the swap and the reapply (lock order: link/lock_order.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "link/box_identity.h"
#include "link/correlation.h"
#include "state/desired_state.h"
#include "link/port_access.h"
#include "link/probed_ports.h"
#include "link/reassert_guard.h"
#include "link/restart_watch.h"
#include "link/session_notices.h"
#include "link/update_inbox.h"
#include "link/write.h"
#include "util/guarded.h"
#include "util/mutex.h"
#include "util/result.h"
#include "util/stop_flag.h"
#include "util/timings.h"
#include "util/wakeup.h"

namespace tavrin {

using IdentityCell = Guarded<std::optional<BoxIdentity>>;

// The reconnect lock: one attempt at a time. Taken before every other lock
// of the session (link/lock_order.h).
struct ReconnectLock {
  Mutex mu ACQUIRED_BEFORE(IdentityCell::mu, Guarded<PortAccess>::mu, Guarded<ProbedPorts>::mu,
                           ReassertLock::mu);
};

// The pieces of a link a reconnect uses, each shared with the link.
struct ReconnectCtx {
  WriteCtx writer;
  std::shared_ptr<Guarded<DesiredState>> desired;
  std::shared_ptr<ReconnectLock> reconnect_lock;
  std::shared_ptr<IdentityCell> identity;
  std::shared_ptr<ReassertLock> reassert;
  std::shared_ptr<Wakeup> keepalive_wakeup;
  std::shared_ptr<UpdateInbox> updates;
  std::shared_ptr<RestartWatch> watch;
  std::shared_ptr<SessionNoticeHub> notices;
  std::shared_ptr<StopSignal> stop;
  std::shared_ptr<Guarded<PortAccess>> ports;
  // Ports of other devices already probed in their current appearance.
  std::shared_ptr<Guarded<ProbedPorts>> probed;
};

// One attempt. With `failed_generation`, an attempt that finds a working
// transport put in since that generation (another attempt succeeded
// meanwhile) returns success at once without touching anything.
Status reconnect(const ReconnectCtx& ctx, std::optional<std::uint64_t> failed_generation = {});

// The reader's loop after the read of generation `failed_generation`
// failed: attempts with backoff until one succeeds or the stop is set.
void auto_reconnect(const ReconnectCtx& ctx, std::uint64_t failed_generation);

// The candidates to probe: with an identity, the scanned ports whose serial
// number equals the identity's (ports without one match an identity
// without one), or every scanned port when none does; without an
// identity, every scanned port.
std::vector<PortInfo> reconnect_candidates(const std::vector<PortInfo>& scanned,
                                           const std::optional<BoxIdentity>& identity);

}  // namespace tavrin
