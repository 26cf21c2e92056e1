// DesiredState: the host's record of what the box should currently hold,
// so that a reconnect or a restart recovery can send it all again. It is
// host policy, not framing: the link only keeps one per box behind its
// desired-state lock.
//
// Each recorded feature lives in a file pair of its own here, with its own
// undo record:
//   overrides.h      usage overrides (no undo: they stay even when unsent)
//   lock_rows.h      lock rows, blanket rows, media order   (LockUndo)
//   rewrite_rules.h  rewrite rules and their payload pool   (RewriteUndo)
//   transforms.h     transforms                             (TransformUndo)
//   capabilities.h   the button count the lock rows rely on (survives clear)
// and reapply_order.h states the order in which all of it is sent again.
//   clip_held.h      the clip record (ClipHeld, a base class, so its
//                    operations keep their own names)
//   catch_held.h     the merged catch table, owned by the catch registry:
//                    clear() leaves it alone, since a reset ends the
//                    subscriptions separately
// All of it is guarded by the same lock.
//
// Thread safety: none inside. The link keeps one DesiredState per box behind
// its desired-state mutex; every member is called with that mutex held, and
// never while a frame is written or a reply awaited. The class does no I/O.
//
// Changes that mirror a command which can fail on the wire return an undo
// record; restoring it puts the record back exactly as it was, so a failed
// send leaves no trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <set>
#include <vector>

#include "state/capabilities.h"
#include "state/catch_held.h"
#include "state/clip_held.h"
#include "state/lock_rows.h"
#include "state/overrides.h"
#include "state/rewrite_rules.h"
#include "state/transforms.h"
#include "types/action.h"
#include "types/direction.h"
#include "types/lock.h"
#include "types/lock_target.h"
#include "types/rewrite.h"
#include "types/transform.h"
#include "types/usage.h"

namespace tavrin {

class DesiredState : public ClipHeld {
 public:
  static constexpr std::uint8_t kDefaultButtonCount = CapsRecord::kDefaultButtonCount;
  static constexpr std::uint8_t kMaxButtonCount = CapsRecord::kMaxButtonCount;

  // ---- Usage overrides (overrides.h) ----

  void apply(std::uint16_t id, std::uint8_t cls, Action action) {
    overrides_.apply(id, cls, action);
  }
  void apply(Usage usage, Action action) { apply(usage.id, raw(usage.cls), action); }
  std::vector<std::pair<Usage, Action>> held() const { return overrides_.held(); }
  std::vector<Usage> released() const { return overrides_.released(); }
  void forget_released(const std::vector<Usage>& sent) { overrides_.forget_released(sent); }

  // ---- Locks (lock_rows.h) ----

  // The button count used for a blanket button row is the recorded one, or
  // 5 while no capability reply has been recorded.
  LockUndo apply_lock(TargetKey key, Direction direction, std::int16_t scale) {
    touched_locks_.insert({key, direction});
    return locks_.apply(key, direction, scale, caps_.effective_button_count());
  }
  // Pass commands (scale 100) for every (target, direction) locked or
  // unlocked since the last time these were sent and not held now: a box
  // that kept its state through an unplug may have missed the unlock.
  std::vector<LockCommand> lock_passes() const;
  // Forgets the pairs of `sent`.
  void forget_lock_passes(const std::vector<LockCommand>& sent);
  void restore_lock(const LockUndo& undo) { locks_.restore(undo); }
  std::vector<LockCommand> held_locks() const {
    return locks_.held(caps_.effective_button_count());
  }

  // ---- Rewrite rules (rewrite_rules.h) ----

  RewriteUndo apply_rewrite(StoredRewrite rule) { return rewrites_.apply(std::move(rule)); }
  bool holds_rewrite(const RewriteKey& key) const { return rewrites_.holds(key); }
  RewriteUndo remove_rewrite(const RewriteKey& key) { return rewrites_.remove(key); }
  void restore_rewrite(const RewriteUndo& undo) { rewrites_.restore(undo); }
  std::size_t rewrite_pool_used_except(const RewriteKey& key) const {
    return rewrites_.pool_used_except(key);
  }
  std::vector<StoredRewrite> take_rewrites() { return rewrites_.take(); }

  // ---- Transforms (transforms.h) ----

  TransformUndo add_transform(const StoredTransform& t) { return transforms_.add(t); }
  TransformUndo remove_transform(const StoredTransform& t) { return transforms_.remove(t); }
  void restore_transform(const TransformUndo& undo) { transforms_.restore(undo); }
  bool holds_transform(TargetKey source, TargetKey dest) const {
    return transforms_.holds(source, dest);
  }
  std::vector<StoredTransform> take_transforms() { return transforms_.take(); }

  // ---- Capabilities (capabilities.h) ----

  void record_button_count(std::uint8_t buttons) { caps_.record_button_count(buttons); }
  bool caps_known() const { return caps_.known(); }
  std::uint8_t button_count() const { return caps_.button_count(); }
  std::uint8_t effective_button_count() const { return caps_.effective_button_count(); }

  // ---- Catch table ----

  CatchHeld& catch_table() { return catch_; }
  const CatchHeld& catch_table() const { return catch_; }

  // ---- Whole record ----

  // Forgets overrides, lock rows, media order, rewrite rules, transforms
  // and the whole clip record. The capability fields and the catch table
  // stay.
  void clear();
  // True when nothing is held that the box would need to be told again.
  bool is_empty() const;

  // ---- Read access for snapshots and tests ----

  const std::map<TargetKey, Action>& overrides() const { return overrides_.entries(); }
  const std::map<TargetKey, Slots>& slots() const { return locks_.slots(); }
  const std::vector<std::uint16_t>& media_order() const { return locks_.media_order(); }
  const std::vector<StoredRewrite>& rewrites() const { return rewrites_.rules(); }
  const std::vector<StoredTransform>& transforms() const { return transforms_.entries(); }

 private:
  OverrideRecord overrides_;
  // At most one entry per (target, direction) pair.
  std::set<std::pair<TargetKey, Direction>> touched_locks_;
  LockRecord locks_;
  RewriteRecord rewrites_;
  TransformRecord transforms_;
  CapsRecord caps_;
  CatchHeld catch_;
};

}  // namespace tavrin
