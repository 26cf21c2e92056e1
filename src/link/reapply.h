// The reapply: sends the desired state to the box again, from a snapshot
// taken under the desired-state lock, in the order of held_features().
//
// Concurrency: the caller holds the link's reassert guard, so no command
// records and sends while the snapshot is taken and re-sent. The
// desired-state lock is held only for the snapshot, never across a write.
#pragma once

#include <memory>

#include "link/desired_state.h"
#include "link/held_features.h"
#include "link/write.h"
#include "util/guarded.h"
#include "util/result.h"

namespace tavrin {

// Snapshots the frames in `scope` and writes them one after the other,
// each with the next sequence value. The first write that fails ends the
// reapply with its error; nothing after it is sent. The record is not
// changed.
Status reapply_locked(const WriteCtx& writer, Guarded<DesiredState>& desired, HeldScope scope);

// Writes every frame, dropping failures (the keepalive refresh: the next
// tick sends them all again). Returns how many went out.
std::size_t send_all_best_effort(const WriteCtx& writer, const std::vector<OutFrame>& frames);

}  // namespace tavrin
