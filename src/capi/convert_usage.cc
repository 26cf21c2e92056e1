/*
 * Converts usages, motions and lock targets between C records and the core's values. A usage needs
 * a known class and an id within max_caller_id for that class, a motion needs a known kind, and a
 * lock target needs an axis or TAVRIN_LOCK_TARGET_USAGE with a valid usage; anything else gives
 * nothing. Writing starts from a value-initialized record, so reserved bytes and the fields of
 * other kinds are zero. The static_asserts pin each record's layout.
 */
#include "capi/convert_usage.h"

#include <cstddef>

namespace tavrin::capi {

static_assert(sizeof(TavrinUsage) == 4);
static_assert(offsetof(TavrinUsage, usage_class) == 0);
static_assert(offsetof(TavrinUsage, reserved) == 1);
static_assert(offsetof(TavrinUsage, id) == 2);

static_assert(sizeof(TavrinMotion) == 10);
static_assert(offsetof(TavrinMotion, kind) == 0);
static_assert(offsetof(TavrinMotion, reserved) == 1);
static_assert(offsetof(TavrinMotion, dx) == 2);
static_assert(offsetof(TavrinMotion, dy) == 4);
static_assert(offsetof(TavrinMotion, wheel) == 6);
static_assert(offsetof(TavrinMotion, pan) == 8);

static_assert(sizeof(TavrinLockTarget) == 6);
static_assert(offsetof(TavrinLockTarget, target) == 0);
static_assert(offsetof(TavrinLockTarget, reserved) == 1);
static_assert(offsetof(TavrinLockTarget, usage) == 2);

std::optional<Usage> usage_from_c(const TavrinUsage& record) {
  const auto cls = class_from_raw(record.usage_class);
  // The id limit depends on the class, and the class is checked first so max_caller_id only sees a
  // parsed class.
  if (!cls || record.id > max_caller_id(*cls)) return std::nullopt;
  return Usage{*cls, record.id};
}

TavrinUsage usage_to_c(const Usage& usage) {
  TavrinUsage record{};
  record.usage_class = raw(usage.cls);
  record.id = usage.id;
  return record;
}

std::optional<Motion> motion_from_c(const TavrinMotion& record) {
  const auto kind = motion_kind_from_raw(record.kind);
  if (!kind) return std::nullopt;
  // Only the kind's own fields are read: a Wheel record ignores dx, dy and pan.
  switch (*kind) {
    case MotionKind::Cursor: return Motion::cursor(record.dx, record.dy);
    case MotionKind::Wheel: return Motion::wheel(record.wheel);
    case MotionKind::Pan: return Motion::pan(record.pan);
  }
  // Reached only if the kind matches no case of the switch.
  return std::nullopt;
}

TavrinMotion motion_to_c(const Motion& motion) {
  TavrinMotion record{};
  record.kind = raw(motion.kind);
  // Only the kind's fields are set, so a Cursor motion leaves wheel and pan zero.
  switch (motion.kind) {
    case MotionKind::Cursor:
      record.dx = motion.dx;
      record.dy = motion.dy;
      break;
    case MotionKind::Wheel: record.wheel = motion.delta; break;
    case MotionKind::Pan: record.pan = motion.delta; break;
  }
  return record;
}

std::optional<LockTarget> lock_target_from_c(const TavrinLockTarget& record) {
  // Axis bytes are tried first, so they never reach the usage check.
  if (const auto axis = axis_from_raw(record.target)) return LockTarget(*axis);
  if (record.target != TAVRIN_LOCK_TARGET_USAGE) return std::nullopt;
  const auto usage = usage_from_c(record.usage);
  if (!usage) return std::nullopt;
  return LockTarget(*usage);
}

TavrinLockTarget lock_target_to_c(const LockTarget& target) {
  TavrinLockTarget record{};
  if (const auto axis = target.axis()) {
    record.target = raw(*axis);
  } else {
    record.target = TAVRIN_LOCK_TARGET_USAGE;
    // A target that is not an axis is written from its usage.
    record.usage = usage_to_c(*target.usage());
  }
  return record;
}

}  // namespace tavrin::capi
