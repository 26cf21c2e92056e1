// Restart recovery: what the keepalive thread does once the box is known to
// have restarted — wait for its clone to come up, send it the whole desired
// state (clip configuration included), check that it did not restart again
// meanwhile, and learn from the box's clip report whether clip content
// survived.
//
// The short queries here wait at most 250 ms each; no answer (a timeout, a
// failed write, an unusable reply) is never reported anywhere, it only
// makes the caller try again later.
//
// Concurrency: run on the keepalive thread only; everything it touches is a
// shared component of the link that locks for itself. step() takes the
// reassert guard for its reapply.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "link/keepalive.h"
#include "types/clip_status.h"
#include "types/stats.h"
#include "util/bytes.h"

namespace tavrin::restart {

// Query [id]; the reply payload or nothing.
std::optional<Bytes> query(const KeepaliveCtx& ctx, std::uint8_t id);
// The statistics (query 5); the session number is what matters here.
std::optional<Stats> read_stats(const KeepaliveCtx& ctx);

struct CloneState {
  // The box presents its clone (capabilities byte 3 non-zero).
  bool up = false;
  // Capabilities byte 1.
  std::uint8_t buttons = 0;
};
std::optional<CloneState> clone_up(const KeepaliveCtx& ctx);

// The clip report (query 10) decoded as the clip's status.
std::optional<ClipStatus> read_clip_status(const KeepaliveCtx& ctx);

// Refreshes the clip record's `held` flag from the box's clip report, but
// only when the box is on the session last recorded, no boot was noticed
// and the record did not change while the queries ran. It never raises
// `lost`: only a restart's recovery decides that content was wiped.
void read_ring(const KeepaliveCtx& ctx);

enum class StepResult : std::uint8_t { Done = 0, NotYet = 1, Rebooted = 2 };

// One attempt at recovery. `fresh`: the recovery was started by a session
// change rather than a hello, so it counts as a restart only if a hello
// turns up during it.
StepResult step(const KeepaliveCtx& ctx, bool fresh);

// When the next attempt runs after NotYet, for a recovery that began at
// `since`.
Instant next_retry(Instant since, Instant now);

}  // namespace tavrin::restart
