/*
 * Converts clip triggers from caller records into core values and writes clip packet triggers,
 * status and settings back into zero-filled records. The from_c side refuses out-of-range fields
 * with an empty result; the to_c side cuts each list to its record's capacity and writes the count
 * it kept. Bool fields read from callers go through flag_byte, and the fixed match and mask arrays
 * go through padded_array. The static_asserts pin each record's size and field offsets, so a
 * header change that moves a field fails the build.
 */
#include "capi/convert_clip.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "capi/convert_usage.h"
#include "capi/record.h"

namespace tavrin::capi {

// Every offset here is a byte position callers depend on, for example held at 34 and reserved2 at
// 1058 in the status record.
static_assert(sizeof(TavrinClipStatus) == 1060);
static_assert(alignof(TavrinClipStatus) == 4);
static_assert(offsetof(TavrinClipStatus, state) == 0);
static_assert(offsetof(TavrinClipStatus, counters) == 4);
static_assert(offsetof(TavrinClipStatus, value64) == 20);
static_assert(offsetof(TavrinClipStatus, value32) == 28);
static_assert(offsetof(TavrinClipStatus, held_count) == 32);
static_assert(offsetof(TavrinClipStatus, held) == 34);
static_assert(offsetof(TavrinClipStatus, reserved2) == 1058);

static_assert(sizeof(TavrinClipTrigger) == 8);
static_assert(offsetof(TavrinClipTrigger, edge) == 4);
static_assert(offsetof(TavrinClipTrigger, action) == 5);
static_assert(offsetof(TavrinClipTrigger, consume) == 6);

static_assert(sizeof(TavrinClipPacketTrigger) == 46);
static_assert(offsetof(TavrinClipPacketTrigger, id) == 2);
static_assert(offsetof(TavrinClipPacketTrigger, direction) == 4);
static_assert(offsetof(TavrinClipPacketTrigger, action) == 5);
static_assert(offsetof(TavrinClipPacketTrigger, consume) == 6);
static_assert(offsetof(TavrinClipPacketTrigger, once_per_run) == 7);
static_assert(offsetof(TavrinClipPacketTrigger, selector) == 8);
static_assert(offsetof(TavrinClipPacketTrigger, match_len) == 10);
static_assert(offsetof(TavrinClipPacketTrigger, mask_len) == 12);
static_assert(offsetof(TavrinClipPacketTrigger, match) == 14);
static_assert(offsetof(TavrinClipPacketTrigger, mask) == 30);

static_assert(sizeof(TavrinClipSettings) == 458);
static_assert(offsetof(TavrinClipSettings, ride) == 4);
static_assert(offsetof(TavrinClipSettings, triggers) == 6);
static_assert(offsetof(TavrinClipSettings, trigger_count) == 70);
static_assert(offsetof(TavrinClipSettings, packet_triggers) == 72);
static_assert(sizeof(TavrinClipPacketTriggerEntry) == 48);
static_assert(offsetof(TavrinClipSettings, packet_trigger_count) == 456);

namespace {

// Matches the status record: the 1024 bytes between held (offset 34) and reserved2 (1058) hold 256
// four-byte usages.
constexpr std::size_t kHeldCapacity = 256;

// A bool field of a caller's record, read as its byte: any non-zero byte
// is set. Callers that fill records as bytes may store values other than 0
// and 1, which a plain bool read passes on as other bits.
bool flag_byte(const bool& field) {
  // memcpy copies the object representation, so the stored byte is tested as it is and not through
  // a bool value.
  unsigned char byte = 0;
  std::memcpy(&byte, &field, 1);
  return byte != 0;
}

// min(length, 16) bytes of the array, zero-padded up to `length`.
Bytes padded_array(const std::uint8_t (&bytes)[kMaxTriggerMatch], std::uint16_t length) {
  // Example: length 20 copies all 16 array bytes and adds 4 zeros; length 3 copies 3 bytes and
  // ignores the rest; length 0 gives an empty Bytes.
  Bytes out(length, 0);
  std::copy_n(bytes, std::min<std::size_t>(length, kMaxTriggerMatch), out.begin());
  return out;
}

}  // namespace

std::optional<ClipTrigger> clip_trigger_from_c(const TavrinClipTrigger& record) {
  const auto usage = usage_from_c(record.usage);
  // Refused when usage_from_c rejects the usage, when the edge is above Direction::Negative's raw
  // value, or when the action is above kMaxTriggerAction.
  if (!usage || record.edge > raw(Direction::Negative) || record.action > kMaxTriggerAction) {
    return std::nullopt;
  }
  // The cast to Direction happens only after the range check above.
  return ClipTrigger{*usage, static_cast<Direction>(record.edge), record.action,
                     flag_byte(record.consume)};
}

std::optional<ClipPacketTrigger> clip_packet_trigger_from_c(const TavrinClipPacketTrigger& record,
                                                            bool with_action) {
  const auto cls = catch_class_from_raw(record.catch_class);
  const auto direction = direction_from_raw(record.direction);
  // Classes that parse but lie below CatchClass::HidIn are refused as well as unknown ones.
  if (!cls || raw(*cls) < raw(CatchClass::HidIn) || !direction) return std::nullopt;
  // The action is checked only when it will be read, so an unbinding record with any action byte
  // still converts.
  if (with_action && record.action > kMaxTriggerAction) return std::nullopt;
  ClipPacketTrigger t;
  t.cls = *cls;
  t.id = record.id;
  t.direction = *direction;
  // Without with_action, the action, both flags and the selector keep ClipPacketTrigger's
  // defaults.
  if (with_action) {
    t.action = record.action;
    t.consume = flag_byte(record.consume);
    t.once_per_run = flag_byte(record.once_per_run);
    t.selector = record.selector;
  }
  // The lengths come from the record unchanged, up to 65535, so the core's own length checks see
  // the caller's length.
  t.match = padded_array(record.match, record.match_len);
  t.mask = padded_array(record.mask, record.mask_len);
  return t;
}

TavrinClipPacketTrigger clip_packet_trigger_to_c(const ClipPacketTrigger& t) {
  // Starting from a zeroed record leaves the array tails past match_len and mask_len at zero.
  auto out = zeroed_record<TavrinClipPacketTrigger>();
  out.catch_class = raw(t.cls);
  out.id = t.id;
  out.direction = raw(t.direction);
  out.action = t.action;
  out.consume = t.consume;
  out.once_per_run = t.once_per_run;
  out.selector = t.selector;
  // A match longer than 16 bytes is written as its first 16 with a length of 16, so reading it
  // back gives a shorter value.
  const std::size_t match = std::min(t.match.size(), kMaxTriggerMatch);
  const std::size_t mask = std::min(t.mask.size(), kMaxTriggerMatch);
  out.match_len = static_cast<std::uint16_t>(match);
  out.mask_len = static_cast<std::uint16_t>(mask);
  std::copy_n(t.match.begin(), match, out.match);
  std::copy_n(t.mask.begin(), mask, out.mask);
  return out;
}

TavrinClipStatus clip_status_to_c(const ClipStatus& s) {
  auto out = zeroed_record<TavrinClipStatus>();
  out.state = s.state;
  for (std::size_t i = 0; i < s.counters.size(); ++i) out.counters[i] = s.counters[i];
  out.value64 = s.value64;
  out.value32 = s.value32;
  // held_count is the number written, at most 256, not the size of the core's list.
  const std::size_t count = std::min(s.held.size(), kHeldCapacity);
  out.held_count = static_cast<std::uint16_t>(count);
  for (std::size_t i = 0; i < count; ++i) out.held[i] = usage_to_c(s.held[i]);
  return out;
}

TavrinClipSettings clip_settings_to_c(const ClipSettings& s) {
  auto out = zeroed_record<TavrinClipSettings>();
  out.autolock = s.autolock_mask();
  out.loop = s.loop;
  out.retain = s.retain;
  out.flag2 = s.flag2;
  out.ride = s.ride;
  // Only the first kClipMaxTriggers triggers are written and trigger_count says how many; packet
  // triggers are cut the same way below.
  const std::size_t triggers = std::min(s.triggers.size(), kClipMaxTriggers);
  for (std::size_t i = 0; i < triggers; ++i) {
    const ClipTrigger& t = s.triggers[i];
    out.triggers[i].usage = usage_to_c(t.usage);
    out.triggers[i].edge = raw(t.edge);
    out.triggers[i].action = t.action;
    out.triggers[i].consume = t.consume;
  }
  out.trigger_count = static_cast<std::uint8_t>(triggers);
  const std::size_t packets = std::min(s.packet_triggers.size(), kClipMaxPacketTriggers);
  for (std::size_t i = 0; i < packets; ++i) {
    // Each packet trigger goes through clip_packet_trigger_to_c, so its match and mask are also
    // cut to 16 bytes.
    out.packet_triggers[i].trigger = clip_packet_trigger_to_c(s.packet_triggers[i].trigger);
    out.packet_triggers[i].box_value = s.packet_triggers[i].box_value;
  }
  out.packet_trigger_count = static_cast<std::uint8_t>(packets);
  return out;
}

}  // namespace tavrin::capi
