// The values of locks and scaling: scales, blanket groups, the per-row
// scales the host records (Slots) and the lock commands that reproduce them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "types/direction.h"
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

inline constexpr std::uint8_t raw(Blanket b) { return static_cast<std::uint8_t>(b); }

// The group numbered `value`, or nothing for a value above 4.
inline constexpr std::optional<Blanket> blanket_from_raw(std::uint8_t value) {
  if (value > raw(Blanket::Media)) return std::nullopt;
  return static_cast<Blanket>(value);
}

inline constexpr std::string_view to_string(Blanket b) {
  switch (b) {
    case Blanket::Cursor: return "Cursor";
    case Blanket::Wheel: return "Wheel";
    case Blanket::Buttons: return "Buttons";
    case Blanket::Keys: return "Keys";
    case Blanket::Media: return "Media";
  }
  return "Unknown";
}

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
