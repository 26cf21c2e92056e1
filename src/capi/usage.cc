// The pure constructors of usage, motion and lock-target records. They copy
// their arguments unchecked: the export that later receives the record is
// the one that refuses an out-of-range value.
#include "tavrin.h"

namespace {

TavrinUsage make_usage(uint8_t usage_class, uint16_t id) {
  TavrinUsage record{};
  record.usage_class = usage_class;
  record.id = id;
  return record;
}

TavrinMotion make_motion(uint8_t kind) {
  TavrinMotion record{};
  record.kind = kind;
  return record;
}

}  // namespace

extern "C" {

TAVRIN_API TavrinUsage tavrin_usage_button(uint16_t id) { return make_usage(TAVRIN_CLASS_BUTTON, id); }

TAVRIN_API TavrinUsage tavrin_usage_key(uint16_t id) { return make_usage(TAVRIN_CLASS_KEY, id); }

TAVRIN_API TavrinUsage tavrin_usage_media(uint16_t id) { return make_usage(TAVRIN_CLASS_MEDIA, id); }

TAVRIN_API TavrinMotion tavrin_motion_cursor(int16_t dx, int16_t dy) {
  TavrinMotion record = make_motion(TAVRIN_MOTION_CURSOR);
  record.dx = dx;
  record.dy = dy;
  return record;
}

TAVRIN_API TavrinMotion tavrin_motion_wheel(int16_t delta) {
  TavrinMotion record = make_motion(TAVRIN_MOTION_WHEEL);
  record.wheel = delta;
  return record;
}

TAVRIN_API TavrinMotion tavrin_motion_pan(int16_t delta) {
  TavrinMotion record = make_motion(TAVRIN_MOTION_PAN);
  record.pan = delta;
  return record;
}

TAVRIN_API TavrinLockTarget tavrin_lock_target_axis(uint8_t axis) {
  TavrinLockTarget record{};
  record.target = axis;
  return record;
}

TAVRIN_API TavrinLockTarget tavrin_lock_target_usage(TavrinUsage usage) {
  TavrinLockTarget record{};
  record.target = TAVRIN_LOCK_TARGET_USAGE;
  record.usage = make_usage(usage.usage_class, usage.id);
  return record;
}

}  // extern "C"
