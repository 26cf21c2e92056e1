// The keepalive thread "tavrin-keepalive". It ticks at the link's cadence
// and never sleeps longer than one 20 ms slice, so a stop request is seen
// within about 20 ms. The refresh of the box's state and the restart
// recovery run from keepalive_tick and keepalive_pass.
//
// Concurrency: only the link starts the thread (spawn_keepalive, once per
// link) and joins it; the context's parts are shared components that lock
// for themselves.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "link/correlation.h"
#include "link/restart_watch.h"
#include "link/write.h"
#include "util/deadline.h"
#include "util/stop_flag.h"

namespace tavrin {

inline constexpr char kKeepaliveThreadName[] = "tavrin-keepalive";

// What the thread owns, each shared with the link.
struct KeepaliveCtx {
  WriteCtx writer;
  std::shared_ptr<PendingMap> pending;
  std::shared_ptr<RestartWatch> watch;
  std::shared_ptr<std::mutex> reassert;
  std::shared_ptr<StopFlag> stop;
  std::chrono::milliseconds cadence{500};
};

// Starts the thread. Throws std::runtime_error("spawn tavrin-keepalive
// thread") when it cannot.
std::thread spawn_keepalive(KeepaliveCtx ctx);

// The thread's body; returns once the stop flag is set.
void keepalive_loop(KeepaliveCtx& ctx);

}  // namespace tavrin
