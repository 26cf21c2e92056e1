/*
 * Converts the lock table between the core's Locks and the fixed TavrinLocks record, and turns a
 * caller's lock target into the key the lock helpers look up. An axis target is stored as its id
 * in the target byte. A usage target stores TAVRIN_LOCK_TARGET_USAGE with the class and, unless
 * the entry covers the whole class, the id. Reading a caller's table skips entries that cannot
 * name anything instead of refusing the whole table.
 */
#include "capi/convert_locks.h"

#include <algorithm>
#include <cstddef>

namespace tavrin::capi {

static_assert(sizeof(TavrinLockEntry) == 10);
static_assert(offsetof(TavrinLockEntry, target) == 0);
static_assert(offsetof(TavrinLockEntry, whole_class) == 6);
static_assert(offsetof(TavrinLockEntry, direction) == 7);
static_assert(offsetof(TavrinLockEntry, scale) == 8);

static_assert(sizeof(TavrinLocks) == 2562);
static_assert(offsetof(TavrinLocks, count) == 0);
static_assert(offsetof(TavrinLocks, entries) == 2);

namespace {

// Derived from the entries array: (2562 - 2) / 10 gives 256 slots.
constexpr std::size_t kMaxLockEntries = sizeof(TavrinLocks::entries) / sizeof(TavrinLockEntry);

TavrinLockEntry entry_to_c(const LockEntry& entry) {
  TavrinLockEntry record{};
  if (entry.target.is_axis()) {
    record.target.target = static_cast<std::uint8_t>(entry.target.id);
  } else {
    record.target.target = TAVRIN_LOCK_TARGET_USAGE;
    record.target.usage.usage_class = entry.target.cls;
    record.whole_class = entry.covers_whole_class() ? 1 : 0;
    // A whole-class entry stores id 0 with whole_class set; entry_from_c turns it back into
    // kWholeClass from the flag, not from the id.
    record.target.usage.id = entry.covers_whole_class() ? 0 : entry.target.id;
  }
  record.direction = raw(entry.direction);
  record.scale = entry.scale;
  return record;
}

std::optional<LockEntry> entry_from_c(const TavrinLockEntry& record) {
  const std::uint8_t target = record.target.target;
  TargetKey key;
  if (target < TAVRIN_LOCK_TARGET_USAGE) {
    // An axis target marked whole-class is dropped.
    if (record.whole_class != 0) return std::nullopt;
    key = TargetKey{kAxisClass, target};
  } else if (target == TAVRIN_LOCK_TARGET_USAGE) {
    if (!class_from_raw(record.target.usage.usage_class)) return std::nullopt;
    key = TargetKey{record.target.usage.usage_class,
                    record.whole_class != 0 ? kWholeClass : record.target.usage.id};
  } else {
    return std::nullopt;
  }
  // Any byte value is a valid Direction (its underlying type is one byte);
  // values above 4 simply match no asked direction but Both.
  return LockEntry{key, static_cast<Direction>(record.direction), record.scale};
}

}  // namespace

TavrinLocks locks_to_c(const Locks& locks) {
  TavrinLocks record{};
  const std::size_t n = std::min(locks.entries.size(), kMaxLockEntries);
  record.count = static_cast<std::uint16_t>(n);
  // Every slot is written: unused slots keep zero targets but get kScalePass instead of a zero
  // scale.
  for (std::size_t i = 0; i < kMaxLockEntries; ++i) {
    if (i < n) {
      record.entries[i] = entry_to_c(locks.entries[i]);
    } else {
      record.entries[i].scale = kScalePass;
    }
  }
  return record;
}

std::vector<LockEntry> lock_entries_from_c(const TavrinLocks& record) {
  // A count above 256 reads only the first 256 entries.
  const std::size_t n = std::min<std::size_t>(record.count, kMaxLockEntries);
  std::vector<LockEntry> entries;
  entries.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Skipped entries close up the list, so a result's index can be lower than its record index.
    if (auto entry = entry_from_c(record.entries[i])) entries.push_back(*entry);
  }
  return entries;
}

std::optional<TargetKey> lock_lookup_key_from_c(const TavrinLockTarget& target) {
  // Axis targets are tried first; for a usage target only the class is checked, unlike
  // lock_target_from_c, which validates the id too.
  if (const auto axis = axis_from_raw(target.target)) return TargetKey::of(*axis);
  if (target.target != TAVRIN_LOCK_TARGET_USAGE) return std::nullopt;
  if (!class_from_raw(target.usage.usage_class)) return std::nullopt;
  return TargetKey{target.usage.usage_class, target.usage.id};
}

}  // namespace tavrin::capi
