// What a lock or a transform addresses: an axis or a usage.
//
// On the wire both travel as a class byte and a 16-bit id: classes 0 to 2
// are the usage classes, class 3 is an axis (the id is then its number), and
// id 0xFFFF names a whole class. TargetKey is that wire pair; the host-side
// record of what the box holds is keyed by it.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "types/axis.h"
#include "types/usage.h"

namespace tavrin {

// The class byte that marks an axis in lock and transform payloads.
inline constexpr std::uint8_t kAxisClass = 3;
// The id that stands for every id of a class (a blanket).
inline constexpr std::uint16_t kWholeClass = 0xFFFF;

struct TargetKey {
  std::uint8_t cls = 0;
  std::uint16_t id = 0;

  static constexpr TargetKey of(Usage u) { return {raw(u.cls), u.id}; }
  static constexpr TargetKey of(Axis a) { return {kAxisClass, raw(a)}; }
  // The row covering every id of a usage class.
  static constexpr TargetKey whole(Class c) { return {raw(c), kWholeClass}; }

  bool is_axis() const { return cls == kAxisClass; }
  bool is_whole_class() const { return id == kWholeClass; }

  // Ordered by class, then id.
  friend constexpr auto operator<=>(const TargetKey&, const TargetKey&) = default;
};

class LockTarget {
 public:
  LockTarget(Axis axis) : target_(axis) {}
  LockTarget(Usage usage) : target_(usage) {}

  bool is_axis() const { return std::holds_alternative<Axis>(target_); }
  std::optional<Axis> axis() const;
  std::optional<Usage> usage() const;

  // Wire form: (3, axis number) or (usage class, usage id).
  TargetKey key() const;
  // The target a wire pair names; nothing for a class above 3 or an axis
  // number above 3. Whole-class ids are usages with id 0xFFFF.
  static std::optional<LockTarget> from_key(TargetKey key);

  friend bool operator==(const LockTarget&, const LockTarget&) = default;

 private:
  std::variant<Axis, Usage> target_;
};

// "Axis(X)" or "Usage(Usage { class: Key, id: 4 })".
std::string to_string(const LockTarget& target);

}  // namespace tavrin
