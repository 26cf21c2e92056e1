// The values of locks and scaling: scales, blanket groups, the per-row
// scales the host records (Slots) and the lock commands that reproduce them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "types/direction.h"
#include "types/enum_traits.h"
#include "types/lock_target.h"

namespace tavrin {

// A scale is the percent of the physical value kept: 0 blocks, 100 passes,
// above 100 amplifies, negative reverses.
inline constexpr std::int16_t kScaleBlock = 0;
inline constexpr std::int16_t kScalePass = 100;
inline constexpr std::int16_t kScaleMin = -255;
inline constexpr std::int16_t kScaleMax = 255;

// Groups locked with one call.
enum class Blanket : std::uint8_t {
  Cursor = 0,   // axis X, then axis Y
  Wheel = 1,    // axis Wheel
  Buttons = 2,  // every button
  Keys = 3,     // every key
  Media = 4,    // every media control
};

template <>
struct EnumTraits<Blanket> {
  static constexpr std::array<EnumName<Blanket>, 5> kNames = {{
      {Blanket::Cursor, "Cursor"},
      {Blanket::Wheel, "Wheel"},
      {Blanket::Buttons, "Buttons"},
      {Blanket::Keys, "Keys"},
      {Blanket::Media, "Media"},
  }};
};

inline constexpr auto blanket_from_raw = from_raw<Blanket>;

// The targets a group locks, one lock command each, in sending order.
std::vector<TargetKey> blanket_keys(Blanket group);

// The four scales recorded for one lock row. 100 in a slot means no lock in
// that direction.
struct Slots {
  std::int16_t positive = kScalePass;
  std::int16_t negative = kScalePass;
  std::int16_t with = kScalePass;
  std::int16_t against = kScalePass;

  bool all_pass() const {
    return positive == kScalePass && negative == kScalePass && with == kScalePass &&
           against == kScalePass;
  }

  friend bool operator==(const Slots&, const Slots&) = default;
};

// One lock command: lock the target in one direction with one scale.
struct LockCommand {
  TargetKey key;
  Direction direction = Direction::Both;
  std::int16_t scale = kScalePass;

  friend bool operator==(const LockCommand&, const LockCommand&) = default;
};

}  // namespace tavrin
