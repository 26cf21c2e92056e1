/*
 * Copies the box's query results into their C records and reads back the two records, caps and
 * rate, that helpers take from callers. Each to_c function starts from zeroed_record, so any byte
 * it does not assign, padding included, is zero. It then copies fields one to one, turning each
 * bool into a 0 or 1 byte through byte_of. The reading side treats any non-zero flag byte as set,
 * so a round trip turns such a byte into 1. The static_asserts fix the sizes, alignments and
 * offsets callers rely on.
 */
#include "capi/convert_queries.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "capi/record.h"

// For example, TavrinCaps keeps buttons at 0 and interfaces at 6 within its 14 bytes.
static_assert(sizeof(TavrinHealth) == 11);
static_assert(sizeof(TavrinCaps) == 14);
static_assert(offsetof(TavrinCaps, buttons) == 0);
static_assert(offsetof(TavrinCaps, interfaces) == 6);
static_assert(offsetof(TavrinCaps, keyboard_value) == 7);
static_assert(offsetof(TavrinCaps, keyboard_flag1) == 9);
static_assert(offsetof(TavrinCaps, keyboard_flag2) == 10);
static_assert(offsetof(TavrinCaps, extra_flag1) == 13);

static_assert(sizeof(TavrinRate) == 6);
static_assert(alignof(TavrinRate) == 2);
static_assert(offsetof(TavrinRate, value2) == 2);
static_assert(offsetof(TavrinRate, flag0) == 4);
static_assert(offsetof(TavrinRate, flag1) == 5);

static_assert(sizeof(TavrinStats) == 30);
static_assert(offsetof(TavrinStats, value1) == 4);
static_assert(offsetof(TavrinStats, value2) == 8);
static_assert(offsetof(TavrinStats, value3) == 10);
static_assert(offsetof(TavrinStats, value4) == 14);
static_assert(offsetof(TavrinStats, value5) == 16);
static_assert(offsetof(TavrinStats, value6) == 20);
static_assert(offsetof(TavrinStats, value7) == 24);
static_assert(offsetof(TavrinStats, session) == 28);

static_assert(sizeof(TavrinCounters) == 40);
static_assert(offsetof(TavrinCounters, restarts) == 32);

static_assert(sizeof(TavrinImperfectStatus) == 3);

static_assert(sizeof(TavrinEmitPaceStatus) == 12);
static_assert(alignof(TavrinEmitPaceStatus) == 2);
static_assert(offsetof(TavrinEmitPaceStatus, value) == 2);
static_assert(offsetof(TavrinEmitPaceStatus, value2) == 4);
static_assert(offsetof(TavrinEmitPaceStatus, optional) == 6);
static_assert(offsetof(TavrinEmitPaceStatus, value4) == 8);
static_assert(offsetof(TavrinEmitPaceStatus, flag) == 10);

static_assert(sizeof(TavrinBearing) == 4);
static_assert(alignof(TavrinBearing) == 2);
static_assert(offsetof(TavrinBearing, mode) == 2);

static_assert(sizeof(TavrinRenderStatus) == 3);

static_assert(sizeof(TavrinSpreadStatus) == 8);
static_assert(alignof(TavrinSpreadStatus) == 4);
static_assert(offsetof(TavrinSpreadStatus, value1) == 4);

namespace tavrin::capi {

namespace {

// Flag bytes written to callers are therefore only 0 or 1.
std::uint8_t byte_of(bool flag) { return flag ? 1 : 0; }

}  // namespace

TavrinHealth health_to_c(const Health& health) {
  auto out = zeroed_record<TavrinHealth>();
  // Each element of health.flags becomes one byte at the same position in out.flags.
  std::ranges::transform(health.flags, out.flags, byte_of);
  return out;
}

TavrinCaps caps_to_c(const Caps& c) {
  auto out = zeroed_record<TavrinCaps>();
  out.buttons = c.buttons;
  // Each pointer flag takes the mouse bit of the same number; writing 4 before 3 changes nothing,
  // since the assignments are independent.
  out.pointer_flag0 = byte_of(c.mouse_bit0);
  out.pointer_flag1 = byte_of(c.mouse_bit1);
  out.pointer_flag2 = byte_of(c.mouse_bit2);
  out.pointer_flag4 = byte_of(c.mouse_bit4);
  out.pointer_flag3 = byte_of(c.mouse_bit3);
  out.interfaces = c.interfaces;
  out.keyboard_value = c.keyboard_value;
  out.keyboard_flag0 = byte_of(c.keyboard_bit0);
  out.keyboard_flag1 = byte_of(c.keyboard_bit1);
  out.keyboard_flag2 = byte_of(c.keyboard_bit2);
  out.keyboard_flag3 = byte_of(c.keyboard_bit3);
  out.extra_flag0 = byte_of(c.extra_bit0);
  out.extra_flag1 = byte_of(c.extra_bit1);
  return out;
}

TavrinRate rate_to_c(const Rate& r) {
  auto out = zeroed_record<TavrinRate>();
  out.native_interval_us = r.native_interval_us;
  out.value2 = r.second_value;
  out.flag0 = byte_of(r.flag0);
  out.flag1 = byte_of(r.flag1);
  return out;
}

TavrinStats stats_to_c(const Stats& s) {
  auto out = zeroed_record<TavrinStats>();
  out.value0 = s.value0;
  out.value1 = s.value1;
  out.value2 = s.value2;
  out.value3 = s.value3;
  out.value4 = s.value4;
  out.value5 = s.value5;
  out.value6 = s.value6;
  out.value7 = s.value7;
  out.session = s.session;
  return out;
}

TavrinCounters counters_to_c(const CounterValues& c) {
  auto out = zeroed_record<TavrinCounters>();
  out.frames_sent = c.frames_sent;
  out.frames_received = c.frames_received;
  out.checksum_errors = c.checksum_errors;
  out.reconnects = c.reconnects;
  out.restarts = c.restarts;
  return out;
}

TavrinImperfectStatus imperfect_to_c(const ImperfectStatus& s) {
  auto out = zeroed_record<TavrinImperfectStatus>();
  out.allowed = byte_of(s.allowed);
  out.flag1 = byte_of(s.second_flag);
  out.flag2 = byte_of(s.third_flag);
  return out;
}

TavrinEmitPaceStatus emit_pace_to_c(const EmitPaceStatus& s) {
  auto out = zeroed_record<TavrinEmitPaceStatus>();
  out.mode = s.mode;
  out.value = s.mode_value;
  out.value2 = s.value_a;
  // An absent optional value is written as 0, which callers cannot tell from a present 0.
  out.optional = s.optional_value.value_or(0);
  out.value4 = s.value_b;
  out.flag = byte_of(s.flag);
  return out;
}

TavrinBearing bearing_to_c(const Bearing& b) {
  auto out = zeroed_record<TavrinBearing>();
  if (b.duration) {
    // duration_cast truncates toward zero, and the clamp bounds the result to 16 bits: 70 s gives
    // 70000 ms, stored as 65535, and a negative duration gives 0. With no duration, millis stays
    // 0.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*b.duration).count();
    out.millis = static_cast<std::uint16_t>(std::clamp<long long>(ms, 0, 0xFFFF));
  }
  out.mode = b.mode;
  return out;
}

TavrinRenderStatus render_to_c(const RenderStatus& s) {
  auto out = zeroed_record<TavrinRenderStatus>();
  out.mode = s.mode;
  out.flag_a = byte_of(s.flag_a);
  out.flag_b = byte_of(s.flag_b);
  return out;
}

TavrinSpreadStatus spread_to_c(const SpreadStatus& s) {
  auto out = zeroed_record<TavrinSpreadStatus>();
  // value16 goes to offset 0 and value32 to offset 4, after two bytes of padding in the
  // 4-byte-aligned record.
  out.value0 = s.value16;
  out.value1 = s.value32;
  return out;
}

Caps caps_from_c(const TavrinCaps& c) {
  Caps out;
  out.buttons = c.buttons;
  // Any non-zero byte reads as true, so a flag byte of 2 comes back as 1 through caps_to_c.
  out.mouse_bit0 = c.pointer_flag0 != 0;
  out.mouse_bit1 = c.pointer_flag1 != 0;
  out.mouse_bit2 = c.pointer_flag2 != 0;
  out.mouse_bit4 = c.pointer_flag4 != 0;
  out.mouse_bit3 = c.pointer_flag3 != 0;
  out.interfaces = c.interfaces;
  out.keyboard_value = c.keyboard_value;
  out.keyboard_bit0 = c.keyboard_flag0 != 0;
  out.keyboard_bit1 = c.keyboard_flag1 != 0;
  out.keyboard_bit2 = c.keyboard_flag2 != 0;
  out.keyboard_bit3 = c.keyboard_flag3 != 0;
  out.extra_bit0 = c.extra_flag0 != 0;
  out.extra_bit1 = c.extra_flag1 != 0;
  return out;
}

Rate rate_from_c(const TavrinRate& r) {
  Rate out;
  // Mirrors rate_to_c field for field.
  out.native_interval_us = r.native_interval_us;
  out.second_value = r.value2;
  out.flag0 = r.flag0 != 0;
  out.flag1 = r.flag1 != 0;
  return out;
}

}  // namespace tavrin::capi
