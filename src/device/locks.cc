// Device: locks and scaling, and the box's lock table.
#include <string_view>

#include "device/locks.h"
#include "device/queries.h"
#include "link/held_change.h"
#include "protocol/lock_payload.h"
#include "protocol/query_ids.h"

namespace tavrin {

namespace {

// How a usage-class lock names itself in a DirectionBeforeBearing error.
std::string_view usage_lock_name(Class cls) {
  switch (cls) {
    case Class::Button: return "button lock";
    case Class::Key: return "key lock";
    case Class::Media: return "media lock";
  }
  return "lock";
}

// The checks a lock command passes before anything is recorded or sent.
Status check_lock(std::uint8_t cls, Direction direction, std::int16_t scale) {
  if (scale < kScaleMin || scale > kScaleMax) {
    return Error::lock_scale_range(scale, kScaleMin, kScaleMax);
  }
  const auto usage_class = class_from_raw(cls);
  if (!usage_class) return {};
  if (scale < 0) return Error::lock_scale_reverse(scale, cls);
  if (is_bearing_relative(direction)) {
    return Error::direction_before_bearing(to_string(direction), usage_lock_name(*usage_class));
  }
  return {};
}

}  // namespace

Status Device::send_lock(std::uint8_t cls, std::uint16_t id, Direction direction,
                         std::int16_t scale) const {
  TAVRIN_TRY(check_lock(cls, direction, scale));
  // A media control has no edges to tell apart.
  if (cls == tavrin::raw(Class::Media)) direction = Direction::Both;
  const TargetKey key{cls, id};

  const ReassertGuard guard(link_.reassert_lock());
  return change_held(
      link_, guard,
      [&](DesiredState& d) {
        return [undo = d.apply_lock(key, direction, scale)](DesiredState& back) {
          back.restore_lock(undo);
        };
      },
      [&] { return link_.send(FrameType::Lock, lock_payload(key, direction, scale)); });
}

Status Device::blanket(Blanket group, Direction direction, std::int16_t scale) const {
  Status last;
  for (const TargetKey& key : blanket_keys(group)) {
    last = send_lock(key.cls, key.id, direction, scale);
    if (!last) break;
  }
  return last;
}

Status Device::lock_all(Blanket group, Direction direction) const {
  return blanket(group, direction, kScaleBlock);
}

Status Device::unlock_all(Blanket group, Direction direction) const {
  return blanket(group, direction, kScalePass);
}

Status Device::scale_all(Blanket group, Direction direction, std::int16_t scale) const {
  return blanket(group, direction, scale);
}

Result<Locks> Device::query_locks() const { return ask<Locks>(query_id::kLocks); }

}  // namespace tavrin
