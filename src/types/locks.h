// The box's lock table as read back from it, and the scale it implies for
// one target and direction.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "types/direction.h"
#include "types/lock.h"
#include "types/lock_target.h"

namespace tavrin {

// One row of the box's table. The target is a usage (class 0 to 2), a
// whole usage class (class 0 to 2, id 0xFFFF) or an axis (class 3, id 0 to
// 3).
struct LockEntry {
  TargetKey target;
  Direction direction = Direction::Both;
  std::int16_t scale = kScalePass;

  bool covers_whole_class() const { return !target.is_axis() && target.is_whole_class(); }

  friend bool operator==(const LockEntry&, const LockEntry&) = default;
};

struct Locks {
  std::vector<LockEntry> entries;  // in reply order

  friend bool operator==(const Locks&, const Locks&) = default;
};

// The scale a table applies to `target` (a usage, or an axis as class 3) in
// `direction`: of the entries naming the target (a whole-class entry names
// every usage of its class) in a matching direction (asking for Both takes
// any; an entry in Both serves every direction), the one with the smallest
// magnitude wins, the negative one on a tie, the first on identical scales.
// 100 when none matches or the direction is above 4.
std::int16_t lock_scale_of(std::span<const LockEntry> entries, TargetKey target,
                           Direction direction);

// Blocked: the scale is 0; in Both, for Positive and Negative alike.
bool lock_is_locked(std::span<const LockEntry> entries, TargetKey target, Direction direction);

}  // namespace tavrin
