// The reapply and the keepalive refresh: the desired state sent to the box
// again, from a snapshot taken under the desired-state lock, in the order
// state/reapply_order.h states.
//
// Concurrency: the caller holds the link's reassert guard, so no command
// records and sends while the snapshot is taken and re-sent. The
// desired-state lock is held only for the snapshot, never across a write.
#pragma once

#include "state/desired_state.h"
#include "state/reapply_order.h"
#include "link/write.h"
#include "util/guarded.h"
#include "util/result.h"

namespace tavrin {

// Writes every step of the reapply (the clip configuration only when asked
// for), each frame with the next sequence value. The first write that fails
// ends it with its error; nothing after it is sent. The record is not
// changed.
Status reapply_locked(const WriteCtx& writer, Guarded<DesiredState>& desired,
                      bool with_clip_config);

// For a box that kept its state through an unplug: takes away what it may
// hold beyond the record because a removal was lost with the old port —
// the catch table, every transform and rewrite rule (the reapply adds the
// recorded ones back) and every lock the record no longer holds. The first
// failed write ends it.
Status withdraw_unrecorded_locked(const WriteCtx& writer, Guarded<DesiredState>& desired);

// Writes the refresh steps (catch table, rewrite rules, transforms),
// dropping failures: the next tick sends them all again.
void refresh_locked(const WriteCtx& writer, Guarded<DesiredState>& desired);

}  // namespace tavrin
