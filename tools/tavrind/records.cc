#include "records.h"

#include <time.h>

#include <cstring>
#include <type_traits>

namespace tavrind {

namespace {

template <typename T>
void put(std::vector<std::uint8_t>& out, std::size_t at, T value) {
  using U = std::make_unsigned_t<T>;
  auto u = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out[at + i] = static_cast<std::uint8_t>(u & 0xFF);
    u = static_cast<U>(u >> 8);
  }
}

std::vector<std::uint8_t> with_header(RecordKind kind, std::size_t size, std::uint64_t host_ns) {
  std::vector<std::uint8_t> out(size, 0);
  out[0] = static_cast<std::uint8_t>(kind);
  put<std::uint64_t>(out, 16, host_ns);
  return out;
}

}  // namespace

std::vector<std::uint8_t> input_record(const TavrinInputEvent& event, std::uint64_t host_ns) {
  auto out = with_header(RecordKind::Input, kInputRecord, host_ns);
  out[24] = event.kind;
  out[25] = event.domain;
  out[26] = event.usage.usage_class;
  put<std::uint16_t>(out, 28, event.usage.id);
  put<std::uint32_t>(out, 32, event.stamp);
  put<std::int16_t>(out, 36, event.x);
  put<std::int16_t>(out, 38, event.y);
  put<std::int16_t>(out, 40, event.wheel);
  put<std::int16_t>(out, 42, event.pan);
  return out;
}

std::vector<std::uint8_t> notice_record(const TavrinSessionNotice& notice, std::uint64_t host_ns) {
  auto out = with_header(RecordKind::Notice, kNoticeRecord, host_ns);
  out[24] = notice.event;
  put<std::uint64_t>(out, 32, notice.at_ns);
  put<std::uint64_t>(out, 40, notice.reconnects);
  put<std::uint64_t>(out, 48, notice.restarts);
  return out;
}

std::vector<std::uint8_t> catch_record(const TavrinCatchEvent& event, std::uint64_t host_ns) {
  std::vector<std::uint8_t> out = with_header(RecordKind::Catch, 32, host_ns);
  out[24] = event.kind;
  out[25] = event.domain;
  put<std::uint32_t>(out, 28, event.stamp);
  if (event.kind == TAVRIN_EVENT_MOTION) {
    out.resize(40);
    put<std::int16_t>(out, 32, event.u.motion.x);
    put<std::int16_t>(out, 34, event.u.motion.y);
    put<std::int16_t>(out, 36, event.u.motion.wheel);
    put<std::int16_t>(out, 38, event.u.motion.pan);
  } else if (event.kind == TAVRIN_EVENT_USAGE) {
    const TavrinUsageEvent& u = event.u.usage;
    const std::uint16_t count = u.count < 256 ? u.count : 256;
    out.resize(36 + 4u * count);
    out[32] = u.usage_class;
    out[33] = u.edge;
    put<std::uint16_t>(out, 34, count);
    for (std::uint16_t i = 0; i < count; ++i) {
      out[36 + 4u * i] = u.usages[i].usage_class;
      put<std::uint16_t>(out, 38 + 4u * i, u.usages[i].id);
    }
  } else if (event.kind == TAVRIN_EVENT_TRAFFIC) {
    const TavrinTrafficEvent& t = event.u.traffic;
    const std::uint16_t len = t.captured_len < sizeof t.data ? t.captured_len : sizeof t.data;
    out.resize(42 + len);
    out[32] = t.catch_class;
    out[33] = t.direction;
    put<std::uint16_t>(out, 34, t.id);
    out[36] = t.flags;
    put<std::uint16_t>(out, 38, t.wire_len);
    put<std::uint16_t>(out, 40, len);
    std::memcpy(out.data() + 42, t.data, len);
  }
  return out;
}

std::vector<std::uint8_t> log_record(const TavrinLogLine& line, std::uint64_t host_ns) {
  const std::size_t len = strnlen(line.text, sizeof line.text);
  auto out = with_header(RecordKind::Log, kRecordHeader + 1 + len, host_ns);
  out[24] = line.level;
  std::memcpy(out.data() + kRecordHeader + 1, line.text, len);
  return out;
}

void stamp_dropped(std::vector<std::uint8_t>& record, std::uint64_t dropped) {
  put<std::uint64_t>(record, 8, dropped);
}

std::uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace tavrind
