// Reads arbitrary clip reports (query 10) into the clip's status and its
// configuration and checks what they promise: the configuration decodes
// exactly when the report's sections fit the payload end to end, the
// status needs that too (and a state of 0 to 3 and a held list of classes
// 0 to 2), parse_resp gives the same status, and every trigger the
// configuration keeps is the entry it came from: the trigger frame the
// library would send to bind it again carries the same class, id, edge or
// direction, action, flags, selector, match and mask bytes. Entries the
// library cannot represent are skipped, never invented.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "protocol/clip_trigger_payload.h"
#include "protocol/query_ids.h"
#include "protocol/resp.h"
#include "types/clip_status.h"

using tavrin::fuzz::check;

namespace {

constexpr std::size_t kHeldAt = 30;
constexpr std::size_t kUsageTriggerLen = 6;
constexpr std::size_t kPacketHeadLen = 10;
constexpr std::uint8_t kConsume = 0x02;
constexpr std::uint8_t kOncePerRun = 0x04;

bool usage_trigger_kept(std::span<const std::uint8_t> e) {
  return e[0] <= 2 && e[3] <= 2 && e[4] <= tavrin::kMaxTriggerAction;
}

bool packet_trigger_kept(std::span<const std::uint8_t> e) {
  return e[0] >= 4 && e[0] <= 9 && e[3] <= 2 && e[4] <= tavrin::kMaxTriggerAction;
}

void check_usage_triggers(std::span<const std::uint8_t> p, std::size_t at,
                          const tavrin::ClipSettings& s) {
  const std::size_t count = p[at];
  check(count <= tavrin::kClipMaxTriggers);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto e = p.subspan(at + 1 + i * kUsageTriggerLen, kUsageTriggerLen);
    if (!usage_trigger_kept(e)) continue;
    check(kept < s.triggers.size());
    const tavrin::Bytes bind = tavrin::clip_bind_payload(s.triggers[kept++]);
    check(bind.size() == kUsageTriggerLen);
    for (std::size_t k = 0; k < 5; ++k) check(bind[k] == e[k]);
    check(((bind[5] & kConsume) != 0) == (e[5] != 0));
  }
  check(kept == s.triggers.size());
}

// Returns where the packet triggers end.
std::size_t check_packet_triggers(std::span<const std::uint8_t> p, std::size_t at,
                                  const tavrin::ClipSettings& s) {
  const std::size_t count = p[at];
  check(count <= tavrin::kClipMaxPacketTriggers);
  std::size_t next = at + 1;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto e = p.subspan(next);
    const std::size_t n = e[7];
    check(n <= tavrin::kMaxTriggerMatch);
    next += kPacketHeadLen + 2 * n;
    if (!packet_trigger_kept(e)) continue;
    check(kept < s.packet_triggers.size());
    const tavrin::ClipPacketTriggerEntry& entry = s.packet_triggers[kept++];
    check(entry.box_value == static_cast<std::int16_t>(e[8] | e[9] << 8));
    const tavrin::Bytes bind = tavrin::clip_bind_packet_payload(entry.trigger);
    check(bind.size() == 8 + 2 * n);
    for (std::size_t k = 0; k < 5; ++k) check(bind[k] == e[k]);
    check((bind[5] & (kConsume | kOncePerRun)) == (e[5] & (kConsume | kOncePerRun)));
    check(bind[6] == e[6] && bind[7] == e[7]);
    for (std::size_t k = 0; k < 2 * n; ++k) check(bind[8 + k] == e[kPacketHeadLen + k]);
  }
  check(kept == s.packet_triggers.size());
  return next;
}

void check_settings(std::span<const std::uint8_t> p, const tavrin::ClipSettings& s) {
  const std::size_t autolock = kHeldAt + 1 + 3 * std::size_t{p[kHeldAt]};
  check(s.autolock_mask() == (p[autolock] & 0x1F));
  for (std::size_t i = 0; i < s.autolock.size(); ++i) {
    check(s.autolock[i] <= tavrin::kClipMaxAutolockGroup);
    if (i > 0) check(s.autolock[i - 1] < s.autolock[i]);
  }
  const std::uint8_t flags = p[autolock + 1];
  check(s.loop == ((flags & 1) != 0) && s.retain == ((flags & 2) != 0));
  check(s.flag2 == ((flags & 4) != 0) && s.ride == ((flags & 8) != 0));
  const std::size_t triggers = autolock + 2;
  check_usage_triggers(p, triggers, s);
  const std::size_t packets = triggers + 1 + kUsageTriggerLen * p[triggers];
  // The report ends exactly after its last packet trigger.
  check(check_packet_triggers(p, packets, s) == p.size());
}

void check_status(std::span<const std::uint8_t> p, const tavrin::ClipStatus& status) {
  check(status.state == p[1] && status.state <= 3);
  check(status.held.size() == p[kHeldAt]);
  for (std::size_t i = 0; i < status.held.size(); ++i) {
    const auto wire = status.held[i].wire();
    for (std::size_t k = 0; k < wire.size(); ++k) check(wire[k] == p[kHeldAt + 1 + 3 * i + k]);
  }
  check(status.has_content() == (p[1] != 0 || (p[6] | p[7] | p[8] | p[9]) != 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> p(data, size);
  const auto status = tavrin::ClipStatus::from_payload(p);
  const auto settings = tavrin::ClipSettings::from_payload(p);
  // The status reads the same layout, and more.
  if (status) check(settings.has_value());
  if (settings) check_settings(p, *settings);
  if (status) check_status(p, *status);
  if (size > 0 && data[0] == tavrin::query_id::kClipStatus) {
    const auto resp = tavrin::parse_resp(p);
    const auto* via_resp = tavrin::resp_as<tavrin::ClipStatus>(resp);
    check(status.has_value() == (via_resp != nullptr));
    if (status && via_resp) check(*status == *via_resp);
  }
  return 0;
}
