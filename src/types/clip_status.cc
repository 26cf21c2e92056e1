#include "types/clip_status.h"

#include "util/little_endian.h"

namespace tavrin {

namespace {

constexpr std::size_t kHeldAt = 30;
constexpr std::size_t kUsageTriggerLen = 6;
constexpr std::size_t kPacketHeadLen = 10;
constexpr std::uint8_t kHighestState = 3;
constexpr std::uint8_t kFlagConsume = 0x02;
constexpr std::uint8_t kFlagOncePerRun = 0x04;

bool bit(std::uint8_t byte, int n) { return (byte >> n & 1) != 0; }

// Where each section of a well-formed report starts.
struct ReportLayout {
  std::size_t held = kHeldAt;
  std::size_t autolock = 0;
  std::size_t flags = 0;
  std::size_t triggers = 0;
  std::size_t packets = 0;
};

// Walks the sections by their counts; nothing unless every count byte
// lies inside the payload, T and P are at most 8, each n is at most 16 and
// the last packet trigger ends exactly at the end of the payload.
std::optional<ReportLayout> walk_report(std::span<const std::uint8_t> p) {
  if (p.size() <= kHeldAt) return std::nullopt;
  ReportLayout at;
  at.autolock = at.held + 1 + Usage::kWireSize * p[at.held];
  at.flags = at.autolock + 1;
  at.triggers = at.flags + 1;
  if (at.triggers >= p.size()) return std::nullopt;
  const std::size_t t = p[at.triggers];
  if (t > kClipMaxTriggers) return std::nullopt;
  at.packets = at.triggers + 1 + kUsageTriggerLen * t;
  if (at.packets >= p.size()) return std::nullopt;
  const std::size_t count = p[at.packets];
  if (count > kClipMaxPacketTriggers) return std::nullopt;
  std::size_t next = at.packets + 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t len_at = next + 7;
    if (len_at >= p.size()) return std::nullopt;
    const std::size_t n = p[len_at];
    if (n > kMaxTriggerMatch) return std::nullopt;
    next += kPacketHeadLen + 2 * n;
  }
  if (next != p.size()) return std::nullopt;
  return at;
}

std::optional<ClipTrigger> decode_usage_trigger(std::span<const std::uint8_t> e) {
  const auto cls = class_from_raw(e[0]);
  if (!cls || e[3] > raw(Direction::Negative) || e[4] > kMaxTriggerAction) return std::nullopt;
  return ClipTrigger{Usage{*cls, read_le16(e, 1)}, static_cast<Direction>(e[3]), e[4], e[5] != 0};
}

// One packet trigger entry of `n` match bytes at the start of `e`.
std::optional<ClipPacketTriggerEntry> decode_packet_trigger(std::span<const std::uint8_t> e,
                                                           std::size_t n) {
  const auto cls = catch_class_from_raw(e[0]);
  if (!cls || *cls < CatchClass::HidIn || *cls > CatchClass::Emit) return std::nullopt;
  if (e[3] > raw(Direction::Negative) || e[4] > kMaxTriggerAction) return std::nullopt;
  ClipPacketTriggerEntry entry;
  ClipPacketTrigger& t = entry.trigger;
  t.cls = *cls;
  t.id = read_le16(e, 1);
  t.direction = static_cast<Direction>(e[3]);
  t.action = e[4];
  t.consume = (e[5] & kFlagConsume) != 0;
  t.once_per_run = (e[5] & kFlagOncePerRun) != 0;
  t.selector = e[6];
  entry.box_value = static_cast<std::int16_t>(read_le16(e, 8));
  const auto match = e.subspan(kPacketHeadLen, n);
  const auto mask = e.subspan(kPacketHeadLen + n, n);
  t.match.assign(match.begin(), match.end());
  t.mask.assign(mask.begin(), mask.end());
  return entry;
}

}  // namespace

std::uint8_t autolock_mask_of(std::span<const std::uint8_t> groups) {
  std::uint8_t mask = 0;
  for (std::uint8_t g : groups) {
    if (g < 8) mask = static_cast<std::uint8_t>(mask | 1u << g);
  }
  return mask;
}

std::uint8_t ClipSettings::autolock_mask() const { return autolock_mask_of(autolock); }

std::optional<ClipStatus> ClipStatus::from_payload(std::span<const std::uint8_t> p) {
  if (!walk_report(p)) return std::nullopt;
  auto held = Usage::decode_list(p.subspan(kHeldAt));
  if (!held || p[1] > kHighestState) return std::nullopt;
  ClipStatus s;
  s.state = p[1];
  for (std::size_t i = 0; i < s.counters.size(); ++i) s.counters[i] = read_le32(p, 2 + 4 * i);
  s.value64 = static_cast<std::uint64_t>(read_le32(p, 18)) |
              static_cast<std::uint64_t>(read_le32(p, 22)) << 32;
  s.value32 = read_le32(p, 26);
  s.held = std::move(*held);
  return s;
}

std::optional<ClipSettings> ClipSettings::from_payload(std::span<const std::uint8_t> p) {
  const auto at = walk_report(p);
  if (!at) return std::nullopt;
  ClipSettings s;
  for (std::uint8_t g = 0; g <= kClipMaxAutolockGroup; ++g) {
    if (bit(p[at->autolock], g)) s.autolock.push_back(g);
  }
  const std::uint8_t flags = p[at->flags];
  s.loop = bit(flags, 0);
  s.retain = bit(flags, 1);
  s.flag2 = bit(flags, 2);
  s.ride = bit(flags, 3);
  for (std::size_t i = 0; i < p[at->triggers]; ++i) {
    const auto entry = p.subspan(at->triggers + 1 + kUsageTriggerLen * i, kUsageTriggerLen);
    if (auto t = decode_usage_trigger(entry)) s.triggers.push_back(*t);
  }
  std::size_t next = at->packets + 1;
  for (std::size_t i = 0; i < p[at->packets]; ++i) {
    const std::size_t n = p[next + 7];
    if (auto t = decode_packet_trigger(p.subspan(next), n)) s.packet_triggers.push_back(*t);
    next += kPacketHeadLen + 2 * n;
  }
  return s;
}

}  // namespace tavrin
