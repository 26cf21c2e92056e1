// The clip report: the reply to query 10, which carries both the clip's
// status (ClipStatus) and its configuration (ClipSettings).
//
// Layout, little-endian, with H held usages, T usage triggers and P packet
// triggers:
//   0        query id (10)
//   1        state
//   2        c0, c1, c2, c3 (32 bits each)
//   18       value64
//   26       value32
//   30       held usages: count H, then class and id per usage
//   31+3H    autolock bit mask
//   32+3H    flags: bit 0 loop, 1 retain, 2 flag2, 3 ride
//   33+3H    usage triggers: count T (at most 8), then class, id, edge,
//            action, consume per trigger
//   34+3H+6T packet triggers: count P (at most 8), then class, id,
//            direction, action, flags (bit 1 consume, bit 2 once per run),
//            selector, n (at most 16), box value (signed 16), match (n),
//            mask (n) per trigger
// Unlike other replies the report must end exactly after its last packet
// trigger: a byte more or less fails the decode.
//
// Plain values; pure decoders.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "types/clip_trigger.h"
#include "types/usage.h"

namespace tavrin {

// The most usage triggers and packet triggers a clip report lists.
inline constexpr std::size_t kClipMaxTriggers = 8;
inline constexpr std::size_t kClipMaxPacketTriggers = 8;
// Blanket groups a clip autolock can name (0 to 4).
inline constexpr std::uint8_t kClipMaxAutolockGroup = 4;

struct ClipStatus {
  // 0 to 3; the library only tells 0 from the others.
  std::uint8_t state = 0;
  // c0 to c3; c1 = 0 together with state 0 means the box holds no content.
  std::array<std::uint32_t, 4> counters{};
  std::uint64_t value64 = 0;
  std::uint32_t value32 = 0;
  // The usages the clip holds down now.
  std::vector<Usage> held;

  // True when the box reports clip content (state or c1 non-zero).
  bool has_content() const { return state != 0 || counters[1] != 0; }

  // Checks the whole layout, decodes the held list and needs state <= 3.
  static std::optional<ClipStatus> from_payload(std::span<const std::uint8_t> payload);
  friend bool operator==(const ClipStatus&, const ClipStatus&) = default;
};

struct ClipSettings {
  // Blanket groups whose autolock bit is set, ascending.
  std::vector<std::uint8_t> autolock;
  bool loop = false;
  bool retain = false;
  // Reported to callers, never stored or re-sent.
  bool flag2 = false;
  bool ride = false;
  std::vector<ClipTrigger> triggers;
  std::vector<ClipPacketTriggerEntry> packet_triggers;

  // The autolock bit mask rebuilt from the group list.
  std::uint8_t autolock_mask() const;

  // Checks the whole layout, then decodes; entries the library cannot
  // represent (a class, edge, direction or action out of range) are
  // skipped without failing the decode.
  static std::optional<ClipSettings> from_payload(std::span<const std::uint8_t> payload);
  friend bool operator==(const ClipSettings&, const ClipSettings&) = default;
};

// Bit g set for each group g in the list (groups above 7 are ignored).
std::uint8_t autolock_mask_of(std::span<const std::uint8_t> groups);

}  // namespace tavrin
