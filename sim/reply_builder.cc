/*
 * Turns a BoxConfig into the reply payloads for the config-backed queries, and
 * default_query_answers() maps each query id to a callable that builds its reply. Each builder
 * starts the vector with the query id, then appends fields in a fixed order, with integers going
 * through append_le16 and append_le32, so a field's offset is the sum of the widths before it.
 * Option replies go through option_reply(), which picks the layout from the option byte the
 * request carries.
 */
#include "sim/reply_builder.h"

#include "util/little_endian.h"

namespace tavrin::sim {

namespace {

std::uint8_t flag(bool b) { return b ? 1 : 0; }

void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Builds the whole emit-pace reply, including its [9, 2] head, which is why option_reply() returns
// it as is instead of appending to its own head.
Bytes emit_pace_body(const EmitPaceOption& o) {
  Bytes out{kQueryOption, kOptionEmitPace, o.mode};
  append_le16(out, o.value);
  append_le16(out, o.value5);
  append_le16(out, o.optional_value);
  append_le16(out, o.value9);
  out.push_back(flag(o.flag));
  return out;
}

}  // namespace

Bytes version_reply(const BoxConfig& c) {
  Bytes out{kQueryVersion, c.proto};
  out.insert(out.end(), c.version_bytes.begin(), c.version_bytes.end());
  out.insert(out.end(), c.mac.begin(), c.mac.end());
  // The name goes last, with no length byte or terminator; its length is whatever remains of the
  // payload.
  put_text(out, c.name);
  return out;
}

Bytes health_reply(const BoxConfig& c) {
  Bytes out{kQueryHealth};
  append_le16(out, c.health);
  return out;
}

Bytes device_info_reply(const BoxConfig& c) {
  Bytes out{kQueryDeviceInfo};
  out.insert(out.end(), c.device.ids.begin(), c.device.ids.end());
  // Packs two flags into one byte, flag0 in bit 0 and flag1 in bit 1, so both set gives 3.
  out.push_back(static_cast<std::uint8_t>(flag(c.device.flag0) | flag(c.device.flag1) << 1));
  out.push_back(c.device.kind);
  put_text(out, c.device.name);
  return out;
}

Bytes caps_reply(const BoxConfig& c) {
  Bytes out{kQueryCaps};
  out.insert(out.end(), c.caps.begin(), c.caps.end());
  return out;
}

Bytes rate_reply(const BoxConfig& c) {
  Bytes out{kQueryRate};
  append_le16(out, c.rate.native_interval_us);
  append_le16(out, c.rate.second);
  out.push_back(c.rate.flags);
  return out;
}

Bytes stats_reply(const BoxConfig& c) {
  const StatsValues& s = c.stats;
  // The fixed widths give a 31-byte reply: the id, six 32-bit values and three 16-bit ones.
  Bytes out{kQueryStats};
  append_le32(out, s.value1);
  append_le32(out, s.value2);
  append_le16(out, s.value3);
  append_le32(out, s.value4);
  append_le16(out, s.value5);
  append_le32(out, s.value6);
  append_le32(out, s.value7);
  append_le32(out, s.value8);
  append_le16(out, s.session);
  return out;
}

Bytes option_reply(const BoxConfig& c, std::uint8_t option) {
  const OptionValues& o = c.options;
  Bytes out{kQueryOption, option};
  switch (option) {
    case kOptionImperfect:
      out.insert(out.end(), {flag(o.imperfect.allowed), flag(o.imperfect.flag2), flag(o.imperfect.flag3)});
      break;
    case kOptionMovementRiding:
      append_le16(out, o.movement_riding_ms);
      break;
    case kOptionEmitPace:
      return emit_pace_body(o.emit_pace);
    case kOptionBearing:
      append_le16(out, o.bearing.ms);
      out.push_back(o.bearing.mode);
      break;
    case kOptionRender:
      out.insert(out.end(), {o.render.mode, flag(o.render.flag3), flag(o.render.flag4)});
      break;
    case kOptionSpread:
      append_le16(out, o.spread.value16);
      append_le32(out, o.spread.value32);
      break;
    default:
      break;
  }
  return out;
}

std::map<std::uint8_t, QueryAnswer> default_query_answers() {
  // Fits a builder that needs only the config to the QueryAnswer shape by ignoring the request
  // bytes.
  auto plain = [](Bytes (*build)(const BoxConfig&)) -> QueryAnswer {
    return [build](const BoxConfig& c, std::span<const std::uint8_t>) { return build(c); };
  };
  return {
      {kQueryVersion, plain(version_reply)},
      {kQueryHealth, plain(health_reply)},
      {kQueryDeviceInfo, plain(device_info_reply)},
      {kQueryCaps, plain(caps_reply)},
      {kQueryRate, plain(rate_reply)},
      {kQueryStats, plain(stats_reply)},
      {kQueryOption,
       [](const BoxConfig& c, std::span<const std::uint8_t> request) {
         // A request without an option byte names no option; echo the id only.
         if (request.size() < 2) return Bytes{kQueryOption};
         return option_reply(c, request[1]);
       }},
  };
}

}  // namespace tavrin::sim
