#include "types/lock_target.h"

#include <fmt/format.h>

namespace tavrin {

std::optional<Axis> LockTarget::axis() const {
  if (const Axis* a = std::get_if<Axis>(&target_)) return *a;
  return std::nullopt;
}

std::optional<Usage> LockTarget::usage() const {
  if (const Usage* u = std::get_if<Usage>(&target_)) return *u;
  return std::nullopt;
}

TargetKey LockTarget::key() const {
  if (const Axis* a = std::get_if<Axis>(&target_)) return TargetKey::of(*a);
  return TargetKey::of(std::get<Usage>(target_));
}

std::optional<LockTarget> LockTarget::from_key(TargetKey key) {
  if (key.cls == kAxisClass) {
    if (key.id > 0xFF) return std::nullopt;
    const auto a = axis_from_raw(static_cast<std::uint8_t>(key.id));
    if (!a) return std::nullopt;
    return LockTarget(*a);
  }
  const auto c = class_from_raw(key.cls);
  if (!c) return std::nullopt;
  return LockTarget(Usage{*c, key.id});
}

std::string to_string(const LockTarget& target) {
  if (const auto a = target.axis()) return fmt::format("Axis({})", to_string(*a));
  return fmt::format("Usage({})", to_string(*target.usage()));
}

}  // namespace tavrin
