// DesiredState: the host's record of what the box should currently hold —
// usage overrides, lock rows, rewrite rules, transforms — so that a
// reconnect or a restart recovery can send it all again.
//
// Thread safety: none inside. The link keeps one DesiredState per box behind
// its desired-state mutex; every member is called with that mutex held, and
// never while a frame is written or a reply awaited. The class does no I/O.
//
// Changes that mirror a command which can fail on the wire return an undo
// record; restoring it puts the record back exactly as it was, so a failed
// send leaves no trace. Injection overrides keep no undo: they stay recorded
// even when their frame does not go out.
//
// The clip record (ClipHeld) is its base, so it shares the desired-state
// lock. The merged catch table lives here too (catch_table()), owned by the
// catch registry: clear() leaves it alone, since a reset ends the
// subscriptions separately.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "link/clip_held.h"
#include "link/catch_held.h"
#include "types/action.h"
#include "types/direction.h"
#include "types/lock.h"
#include "types/lock_target.h"
#include "types/rewrite.h"
#include "types/transform.h"
#include "types/usage.h"

namespace tavrin {

// What apply_lock changed: each touched row with what it held before (or
// nothing when the row did not exist), in the order of the changes, and the
// media order as it was.
struct LockUndo {
  struct Row {
    TargetKey key;
    std::optional<Slots> previous;
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::vector<Row> rows;
  std::vector<std::uint16_t> media_order;
};

// What a rewrite change touched: the rule's identity, the index it stood at
// (the list length when it was absent) and the rule it replaced or removed.
struct RewriteUndo {
  RewriteKey key;
  std::size_t index = 0;
  std::optional<StoredRewrite> previous;
};

// What a transform change touched: the (source, destination) pair, the
// index of the entry and the entry that was there before, if any.
struct TransformUndo {
  TargetKey source;
  TargetKey dest;
  std::size_t index = 0;
  std::optional<StoredTransform> previous;
};

class DesiredState : public ClipHeld {
 public:
  // Button count assumed for a blanket button lock until the box reports its
  // capabilities.
  static constexpr std::uint8_t kDefaultButtonCount = 5;
  // Button counts above this are recorded as this.
  static constexpr std::uint8_t kMaxButtonCount = 16;

  // ---- Usage overrides ----

  // SoftRelease drops the override of (class, id); Press and ForceRelease
  // set it.
  void apply(std::uint16_t id, std::uint8_t cls, Action action);
  void apply(Usage usage, Action action) { apply(usage.id, raw(usage.cls), action); }
  // Every override in (class, id) order.
  std::vector<std::pair<Usage, Action>> held() const;

  // ---- Locks ----

  // Records one validated lock command on row `key` (class 0 to 3). A usage
  // row records any scale below 100 as 0 and any other as 100. Locking one
  // button while all buttons are locked first splits the blanket row into
  // one row per button. The media order follows the rows that hold a lock.
  LockUndo apply_lock(TargetKey key, Direction direction, std::int16_t scale);
  void restore_lock(const LockUndo& undo);
  // The lock commands that reproduce the lock rows on a fresh box, in
  // re-send order: by class; media rows in the order they were first locked
  // (the media blanket last); other rows by id. The button blanket becomes
  // one command set per button id 0 to button count - 1.
  std::vector<LockCommand> held_locks() const;

  // ---- Rewrite rules ----

  // Stores `rule`. An identical stored rule keeps its place; a rule whose
  // content changed moves to the end of the list.
  RewriteUndo apply_rewrite(StoredRewrite rule);
  bool holds_rewrite(const RewriteKey& key) const;
  // Removes the first stored rule with that identity, if any.
  RewriteUndo remove_rewrite(const RewriteKey& key);
  void restore_rewrite(const RewriteUndo& undo);
  // Payload bytes held by every stored rule whose identity differs from `key`.
  std::size_t rewrite_pool_used_except(const RewriteKey& key) const;
  // Empties the rule list and returns what it held, oldest first.
  std::vector<StoredRewrite> take_rewrites();

  // ---- Transforms ----

  // Overwrites the entry with the same (source, destination) in place, or
  // appends the transform.
  TransformUndo add_transform(const StoredTransform& transform);
  // Removes the entry with the same (source, destination), if any.
  TransformUndo remove_transform(const StoredTransform& transform);
  void restore_transform(const TransformUndo& undo);
  bool holds_transform(TargetKey source, TargetKey dest) const;
  // Empties the transform list and returns what it held, in list order.
  std::vector<StoredTransform> take_transforms();

  // ---- Capabilities ----

  // Records a capability reply's button count (clamped to 16).
  void record_button_count(std::uint8_t buttons);
  bool caps_known() const { return caps_known_; }
  std::uint8_t button_count() const { return button_count_; }
  // The recorded count, or 5 while no capability reply has been recorded.
  std::uint8_t effective_button_count() const;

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

  const std::map<TargetKey, Action>& overrides() const { return overrides_; }
  const std::map<TargetKey, Slots>& slots() const { return slots_; }
  const std::vector<std::uint16_t>& media_order() const { return media_order_; }
  const std::vector<StoredRewrite>& rewrites() const { return rewrites_; }
  const std::vector<StoredTransform>& transforms() const { return transforms_; }

 private:
  std::optional<std::size_t> find_rewrite(const RewriteKey& key) const;
  std::optional<std::size_t> find_transform(TargetKey source, TargetKey dest) const;
  void clear_button_rows(LockUndo& undo);
  void split_button_blanket(LockUndo& undo);
  void track_media(TargetKey key, bool held);

  std::map<TargetKey, Action> overrides_;
  std::map<TargetKey, Slots> slots_;
  std::vector<std::uint16_t> media_order_;
  std::vector<StoredRewrite> rewrites_;
  std::vector<StoredTransform> transforms_;
  bool caps_known_ = false;
  std::uint8_t button_count_ = 0;
  CatchHeld catch_;
};

}  // namespace tavrin
