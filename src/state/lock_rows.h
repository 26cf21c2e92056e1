// LockRecord: the lock rows the box should hold, one row of four scales per
// usage, axis or whole class (id 0xFFFF), and the order in which media ids
// were first locked.
//
// Thread safety: none inside; part of DesiredState, used under its lock.
//
// A change returns a LockUndo; restoring it puts the rows and the media
// order back exactly as they were, so a lock whose frame failed to go out
// leaves no trace.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "types/direction.h"
#include "types/lock.h"
#include "types/lock_target.h"

namespace tavrin {

// What LockRecord::apply changed: each touched row with what it held before
// (or nothing when the row did not exist), in the order of the changes, and
// the media order as it was.
struct LockUndo {
  struct Row {
    TargetKey key;
    std::optional<Slots> previous;
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::vector<Row> rows;
  std::vector<std::uint16_t> media_order;
};

class LockRecord {
 public:
  // Records one validated lock command on row `key` (class 0 to 3). A usage
  // row records any scale below 100 as 0 and any other as 100. Locking one
  // button while all buttons are locked first splits the blanket row into
  // one row per button id 0 to button_count - 1. The media order follows
  // the rows that hold a lock.
  LockUndo apply(TargetKey key, Direction direction, std::int16_t scale,
                 std::uint8_t button_count);
  void restore(const LockUndo& undo);
  // The lock commands that reproduce the rows on a fresh box, in re-send
  // order: by class; media rows in the order they were first locked (the
  // media blanket last); other rows by id. The button blanket becomes one
  // command set per button id 0 to button_count - 1.
  std::vector<LockCommand> held(std::uint8_t button_count) const;

  const std::map<TargetKey, Slots>& slots() const { return slots_; }
  const std::vector<std::uint16_t>& media_order() const { return media_order_; }
  bool empty() const { return slots_.empty(); }
  void clear();

 private:
  void clear_button_rows(LockUndo& undo);
  void split_button_blanket(LockUndo& undo, std::uint8_t button_count);
  void track_media(TargetKey key, bool held);

  std::map<TargetKey, Slots> slots_;
  std::vector<std::uint16_t> media_order_;
};

}  // namespace tavrin
