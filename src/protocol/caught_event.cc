/*
 * Decodes the box's caught-event payloads by frame type, encodes events back in the same layout,
 * builds catch-table change payloads and parses the catch-state reply. Every event payload starts
 * with a 4-byte little-endian stamp and a domain byte, and a decoder reads any nonzero domain byte
 * as 1. Each decoder checks the length first and returns nothing rather than a partial event.
 */
#include "protocol/caught_event.h"

#include "protocol/query_ids.h"
#include "util/little_endian.h"

namespace tavrin {

namespace {

// The catch-state reply has a 19-byte header followed by entries of 7 bytes each.
constexpr std::size_t kCatchStateHeader = 19;
constexpr std::size_t kCatchStateEntry = 7;

std::int16_t read_s16(std::span<const std::uint8_t> p, std::size_t at) {
  return static_cast<std::int16_t>(read_le16(p, at));
}

void append_stamp(Bytes& out, const CatchEvent& e) {
  append_le32(out, e.stamp);
  out.push_back(e.domain);
}

std::optional<CatchEvent> decode_motion(std::span<const std::uint8_t> p) {
  if (p.size() < kCaughtMotionSize) return std::nullopt;
  // Motion is four signed 16-bit values at offsets 5, 7, 9 and 11, so 13 bytes are needed.
  MotionEvent m{read_s16(p, 5), read_s16(p, 7), read_s16(p, 9), read_s16(p, 11)};
  return CatchEvent{read_le32(p, 0), static_cast<std::uint8_t>(p[4] != 0), m};
}

std::optional<CatchEvent> decode_usage(std::span<const std::uint8_t> p) {
  if (p.size() < kCaughtUsageMinSize) return std::nullopt;
  const auto cls = class_from_raw(p[5]);
  const auto edge = direction_from_raw(p[6]);
  if (!cls || !edge) return std::nullopt;
  // The bytes from offset 7 on hold the usage list; a list that fails to decode drops the whole
  // event.
  auto usages = Usage::decode_list(p.subspan(7));
  if (!usages) return std::nullopt;
  return CatchEvent{read_le32(p, 0), static_cast<std::uint8_t>(p[4] != 0),
                    UsageEvent{*cls, *edge, std::move(*usages)}};
}

std::optional<CatchEvent> decode_traffic(std::span<const std::uint8_t> p) {
  if (p.size() < kCaughtTrafficMinSize) return std::nullopt;
  const auto cls = catch_class_from_raw(p[5]);
  const auto dir = direction_from_raw(p[8]);
  if (!cls || !dir) return std::nullopt;
  // Traffic layout: class at 5, id at 6, direction at 8, flags at 9, wire length at 10, and every
  // byte from 12 on is the data.
  TrafficEvent t{*cls, read_le16(p, 6), *dir, p[9], read_le16(p, 10),
                 Bytes(p.begin() + kCaughtTrafficMinSize, p.end())};
  return CatchEvent{read_le32(p, 0), static_cast<std::uint8_t>(p[4] != 0), std::move(t)};
}

}  // namespace

std::optional<CatchEvent> decode_caught_event(FrameType type,
                                              std::span<const std::uint8_t> payload) {
  switch (type) {
    case FrameType::CaughtMotion: return decode_motion(payload);
    case FrameType::CaughtUsage: return decode_usage(payload);
    case FrameType::CaughtTraffic: return decode_traffic(payload);
    default: return std::nullopt;
  }
}

FrameType caught_frame_type(const CatchEvent& event) {
  // An event that is neither motion nor usage is taken as traffic.
  if (event.motion()) return FrameType::CaughtMotion;
  if (event.usage()) return FrameType::CaughtUsage;
  return FrameType::CaughtTraffic;
}

Bytes encode_caught_event(const CatchEvent& event) {
  Bytes out;
  out.reserve(kCaughtTrafficMinSize);
  append_stamp(out, event);
  if (const MotionEvent* m = event.motion()) {
    // Each signed value is written as its two's-complement 16-bit pattern, little-endian.
    for (std::int16_t v : {m->x, m->y, m->wheel, m->pan}) {
      append_le16(out, static_cast<std::uint16_t>(v));
    }
  } else if (const UsageEvent* u = event.usage()) {
    out.push_back(raw(u->cls));
    out.push_back(raw(u->edge));
    out.push_back(static_cast<std::uint8_t>(u->usages.size()));
    for (const Usage& usage : u->usages) {
      const auto w = usage.wire();
      out.insert(out.end(), w.begin(), w.end());
    }
  } else if (const TrafficEvent* t = event.traffic()) {
    out.push_back(raw(t->cls));
    append_le16(out, t->id);
    out.push_back(raw(t->direction));
    out.push_back(t->flags);
    append_le16(out, t->wire_len);
    out.insert(out.end(), t->data.begin(), t->data.end());
  }
  return out;
}

Bytes catch_entry_payload(const CatchFilter& filter, CatchOp op) {
  const auto [cls, id] = filter.wire();
  // The payload is six bytes: class byte, 16-bit id, direction, operation, capture.
  Bytes out{cls};
  append_le16(out, id);
  out.push_back(raw(filter.direction));
  out.push_back(static_cast<std::uint8_t>(op));
  out.push_back(capture_byte(filter.capture));
  return out;
}

Bytes blanket_removal_payload() { return catch_entry_payload(CatchFilter::everything(), CatchOp::Remove); }

std::optional<CatchState> parse_catch_state(std::span<const std::uint8_t> p) {
  if (p.size() < kCatchStateHeader || p[0] != query_id::kCatchState) return std::nullopt;
  CatchState s;
  s.flag = (p[1] & 1) != 0;
  s.counter1 = read_le32(p, 2);
  s.counter2 = read_le32(p, 6);
  // INT32_MIN here and 0xFFFF for the duration mean no value, and the field stays empty.
  const auto sv = static_cast<std::int32_t>(read_le32(p, 10));
  if (sv != INT32_MIN) s.signed_value = sv;
  s.value16 = read_s16(p, 14);
  const std::uint16_t duration = read_le16(p, 16);
  if (duration != 0xFFFF) s.duration_ms = duration;
  const std::size_t announced = p[18];
  // Only whole entries count: a 40-byte reply has room for (40 - 19) / 7 = 3 entries, so an
  // announced count of 5 reads 3.
  const std::size_t room = (p.size() - kCatchStateHeader) / kCatchStateEntry;
  for (std::size_t i = 0; i < announced && i < room; ++i) {
    const std::size_t at = kCatchStateHeader + i * kCatchStateEntry;
    const std::uint8_t cls_byte = p[at];
    const std::uint16_t id = read_le16(p, at + 1);
    const auto dir = direction_from_raw(p[at + 3]);
    const auto cls = catch_class_from_raw(cls_byte);
    // Class byte 255 with id 0xFFFF is the every-class blanket entry, kept even though it names no
    // class.
    const bool every_class = cls_byte == kEveryClassByte && id == kBlanketId;
    if (!dir || (!cls && !every_class)) continue;
    CatchFilter f;
    f.cls = cls;
    // Id 0xFFFF leaves the filter's id unset.
    if (id != kBlanketId) f.id = id;
    f.direction = *dir;
    f.capture = Capture::from_byte(p[at + 4]);
    // The last two bytes of the entry, at offset 5, are read as a little-endian 16-bit value
    // stored with the filter.
    s.entries.push_back({f, read_le16(p, at + 5)});
  }
  return s;
}

}  // namespace tavrin
