// Conversions between the box's lock table and TavrinLocks, and the
// reading of a TavrinLocks record by the pure lock helpers.
#pragma once

#include <optional>
#include <vector>

#include "tavrin.h"
#include "types/locks.h"

namespace tavrin::capi {

// Entries in reply order (at most 256); the rest zero with a scale of 100.
TavrinLocks locks_to_c(const Locks& locks);

// The entries of a caller's table that can name anything, in table order:
// the first min(count, 256). An entry with a target byte above 4, an axis
// entry marked whole-class or a usage entry of a class above 2 is left out
// (no target can match it).
std::vector<LockEntry> lock_entries_from_c(const TavrinLocks& record);

// What a helper's target argument names: an axis (0 to 3) or the usage of
// target 4, its id unchecked. Nothing for any other target or class.
std::optional<TargetKey> lock_lookup_key_from_c(const TavrinLockTarget& target);

}  // namespace tavrin::capi
