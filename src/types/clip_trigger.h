// Clip triggers: what makes the box run a clip command by itself. A usage
// trigger fires on an edge of a physical button, key or media usage; a
// packet trigger fires on a USB packet whose masked bytes equal a pattern.
//
// Plain values; the checks are pure functions. Call them from any thread.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "types/catch_class.h"
#include "types/direction.h"
#include "types/usage.h"
#include "util/bytes.h"
#include "util/result.h"

namespace tavrin {

// Clip commands a trigger may run: start, stop, pause, resume, restart,
// toggle (the clip commands 0 to 5).
inline constexpr std::uint8_t kMaxTriggerAction = 5;
// The most match (and mask) bytes a packet trigger compares.
inline constexpr std::size_t kMaxTriggerMatch = 16;
// The blanket id standing for every id of a class.
inline constexpr std::uint16_t kTriggerAnyId = 0xFFFF;

// Identity of a usage trigger: (class, id, edge).
using ClipTriggerKey = std::tuple<std::uint8_t, std::uint16_t, std::uint8_t>;

struct ClipTrigger {
  Usage usage;
  // Both, Positive (the press) or Negative (the release).
  Direction edge = Direction::Both;
  std::uint8_t action = 0;
  bool consume = false;

  ClipTriggerKey key() const { return {raw(usage.cls), usage.id, raw(edge)}; }
  friend bool operator==(const ClipTrigger&, const ClipTrigger&) = default;
};

// Identity of a packet trigger: (class, id, direction, match, mask).
using ClipPacketKey = std::tuple<std::uint8_t, std::uint16_t, std::uint8_t, Bytes, Bytes>;

struct ClipPacketTrigger {
  CatchClass cls = CatchClass::HidIn;
  std::uint16_t id = 0;
  Direction direction = Direction::Both;
  std::uint8_t action = 0;
  bool consume = false;
  bool once_per_run = false;
  // With once_per_run: the leading match/mask bytes that select the
  // stream; the bytes after them are the condition whose end ends a run.
  std::uint8_t selector = 0;
  Bytes match;
  Bytes mask;

  friend bool operator==(const ClipPacketTrigger&, const ClipPacketTrigger&) = default;
};

ClipPacketKey clip_packet_key(const ClipPacketTrigger& trigger);

// A packet trigger as the box reports it, with the value it adds.
struct ClipPacketTriggerEntry {
  ClipPacketTrigger trigger;
  std::int16_t box_value = 0;
  friend bool operator==(const ClipPacketTriggerEntry&, const ClipPacketTriggerEntry&) = default;
};

// The checks a packet trigger must pass before it is bound: the class is
// a surface packets cross, the direction is not bearing-relative, match
// and mask have one length of at most 16, the direction is one the class
// carries and no match bit lies outside its mask.
Status check_packet_trigger_key(const ClipPacketTrigger& trigger);
// All of the above, then consume, once_per_run and the selector.
Status check_packet_trigger(const ClipPacketTrigger& trigger);

}  // namespace tavrin
