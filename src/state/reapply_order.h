// The order in which the desired state is sent to the box again. This is
// the one place that states it; the reconnect, Link::reapply, the restart
// recovery and the keepalive refresh all walk these lists.
//
//   reapply (reconnect, Link::reapply, restart recovery):
//     soft releases of the usages released since the last reapply, usage
//     overrides, lock commands, catch-table entries, rewrite rules,
//     transforms, then — only when asked for — the clip configuration
//   keepalive refresh at every tick:
//     catch-table entries, rewrite rules, transforms
//
// Within a step the order is the record's own: overrides by (class, id),
// locks as DesiredState::held_locks gives them, catch entries by key, rules
// and transforms in list order, the clip configuration as
// ClipHeld::clip_config_frames gives it.
//
// A feature that records held state adds its step to ResendStep, its part to
// ResendSnapshot (filled in take_resend_snapshot), one method to ResendSink
// and its place in the lists below.
//
// Thread safety: take_resend_snapshot runs with the desired-state lock held;
// resend runs without it (the sink writes frames), under the reassert guard.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "state/desired_state.h"
#include "types/action.h"
#include "types/catch_filter.h"
#include "types/lock.h"
#include "types/rewrite.h"
#include "types/transform.h"
#include "types/usage.h"
#include "util/bytes.h"
#include "util/result.h"

namespace tavrin {

enum class ResendStep : std::uint8_t {
  // A box that kept its state through an unplug may have missed a soft
  // release and still hold the press: each released usage is released
  // again (a no-op on a box that did get it).
  Releases,
  Overrides,
  Locks,
  // The merged catch table, one add frame per entry in key order.
  CatchTable,
  Rewrites,
  Transforms,
  // The clip configuration: settings, usage triggers, packet triggers.
  ClipConfig,
};

inline constexpr std::array kReapplyOrder = {
    ResendStep::Releases,   ResendStep::Overrides,  ResendStep::Locks,      ResendStep::CatchTable,
    ResendStep::Rewrites,   ResendStep::Transforms, ResendStep::ClipConfig,
};

inline constexpr std::array kRefreshOrder = {
    ResendStep::CatchTable,
    ResendStep::Rewrites,
    ResendStep::Transforms,
};

// The reapply's steps: all of kReapplyOrder, or all but the clip
// configuration.
std::span<const ResendStep> reapply_steps(bool with_clip_config);

// What the steps send, copied out of the desired state so that the lock can
// be released before any frame is written.
struct ResendSnapshot {
  std::vector<Usage> releases;
  std::vector<std::pair<Usage, Action>> overrides;
  std::vector<LockCommand> locks;
  // The catch table's entries, in key order.
  std::vector<CatchFilter> catch_entries;
  std::vector<StoredRewrite> rewrites;
  std::vector<StoredTransform> transforms;
  std::vector<ClipConfigFrame> clip_config;
};

// Copies the parts of `state` that `steps` send; the others stay empty.
ResendSnapshot take_resend_snapshot(const DesiredState& state,
                                    std::span<const ResendStep> steps);

// Writes one frame per held item; each returns the write's result.
class ResendSink {
 public:
  virtual ~ResendSink() = default;
  virtual Status send_override(Usage usage, Action action) = 0;
  virtual Status send_release(Usage usage) { return send_override(usage, Action::SoftRelease); }
  virtual Status send_lock(const LockCommand& command) = 0;
  virtual Status send_catch_entry(const CatchFilter& entry) = 0;
  virtual Status send_rewrite(const StoredRewrite& rule) = 0;
  virtual Status send_transform(const StoredTransform& transform) = 0;
  virtual Status send_clip_config(const ClipConfigFrame& frame) = 0;
};

// Sends the snapshot step by step in the order of `steps`. The first failed
// send ends it and is returned; a caller that wants to go on past failures
// (the refresh) has its sink report success.
Status resend(const ResendSnapshot& snapshot, std::span<const ResendStep> steps,
              ResendSink& sink);

}  // namespace tavrin
