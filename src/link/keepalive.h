// The keepalive thread "tavrin-keepalive". While the desired state holds
// something it ticks at the link's cadence; with nothing held it sleeps
// until something changes. It sleeps on a Wakeup until its next deadline,
// and is woken at once by the stop, by a hello that flags a restart, by the
// opening of the fast-poll window and by the release of the reassert guard
// (after which the desired state may hold something new). While the
// fast-poll window is open it looks every 20 ms.
//
// Concurrency: only the link starts the thread (spawn_keepalive, once per
// link) and joins it; the context's parts are shared components that lock
// for themselves.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "link/correlation.h"
#include "link/reassert_guard.h"
#include "state/desired_state.h"
#include "link/restart_watch.h"
#include "link/session_notices.h"
#include "link/write.h"
#include "util/deadline.h"
#include "util/guarded.h"
#include "util/mutex.h"
#include "util/stop_flag.h"
#include "util/wakeup.h"

namespace tavrin {

inline constexpr char kKeepaliveThreadName[] = "tavrin-keepalive";

// What the thread owns, each shared with the link.
struct KeepaliveCtx {
  WriteCtx writer;
  std::shared_ptr<PendingMap> pending;
  std::shared_ptr<RestartWatch> watch;
  std::shared_ptr<ReassertLock> reassert;
  std::shared_ptr<Guarded<DesiredState>> desired;
  std::shared_ptr<StopSignal> stop;
  // Poked by the stop, the watch and the reassert guard's release.
  std::shared_ptr<Wakeup> wakeup;
  // Restarts detected, states restored, recoveries failing.
  std::shared_ptr<SessionNoticeHub> notices = std::make_shared<SessionNoticeHub>();
  std::chrono::milliseconds cadence{500};
};

// Starts the thread. Throws std::runtime_error("spawn tavrin-keepalive
// thread") when it cannot.
std::thread spawn_keepalive(KeepaliveCtx ctx);

// The thread's body; returns once the stop flag is set.
void keepalive_loop(KeepaliveCtx& ctx);

}  // namespace tavrin
