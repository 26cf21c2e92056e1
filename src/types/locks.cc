#include "types/locks.h"

#include <cstdlib>

namespace tavrin {

namespace {

bool names_target(const LockEntry& entry, TargetKey target) {
  if (target.is_axis()) return entry.target == target;
  return !entry.target.is_axis() && entry.target.cls == target.cls &&
         (entry.covers_whole_class() || entry.target.id == target.id);
}

bool serves_direction(const LockEntry& entry, Direction asked) {
  return asked == Direction::Both || entry.direction == Direction::Both ||
         entry.direction == asked;
}

// Smaller magnitude first; on equal magnitude the reversing scale.
bool weighs_more(std::int16_t candidate, std::int16_t best) {
  const int a = std::abs(static_cast<int>(candidate));
  const int b = std::abs(static_cast<int>(best));
  return a < b || (a == b && candidate < best);
}

}  // namespace

std::int16_t lock_scale_of(std::span<const LockEntry> entries, TargetKey target,
                           Direction direction) {
  if (!direction_from_raw(raw(direction))) return kScalePass;
  bool found = false;
  std::int16_t best = kScalePass;
  for (const LockEntry& entry : entries) {
    if (!names_target(entry, target) || !serves_direction(entry, direction)) continue;
    if (!found || weighs_more(entry.scale, best)) best = entry.scale;
    found = true;
  }
  return best;
}

bool lock_is_locked(std::span<const LockEntry> entries, TargetKey target, Direction direction) {
  if (direction == Direction::Both) {
    return lock_scale_of(entries, target, Direction::Positive) == kScaleBlock &&
           lock_scale_of(entries, target, Direction::Negative) == kScaleBlock;
  }
  return lock_scale_of(entries, target, direction) == kScaleBlock;
}

}  // namespace tavrin
