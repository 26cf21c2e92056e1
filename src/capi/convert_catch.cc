/*
 * Converts catch filters, events and states between the library's C++ types and fixed-layout C
 * records. The static_asserts pin each record's size, alignment and field offsets, so a layout
 * change on either side fails the build. Incoming filters are validated and may be refused.
 * Outgoing records start from zeroed_record and are filled field by field, with variable-length
 * lists cut to the record's fixed capacity. None of the functions keeps state of its own.
 */
#include "capi/convert_catch.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "capi/convert_usage.h"
#include "capi/record.h"

namespace tavrin::capi {

static_assert(sizeof(TavrinCatchFilter) == 6 && alignof(TavrinCatchFilter) == 2);
static_assert(offsetof(TavrinCatchFilter, id) == 2);
static_assert(offsetof(TavrinCatchFilter, direction) == 4);
static_assert(offsetof(TavrinCatchFilter, capture) == 5);
static_assert(sizeof(TavrinCatchState) == 284 && alignof(TavrinCatchState) == 4);
static_assert(offsetof(TavrinCatchState, counter1) == 4);
static_assert(offsetof(TavrinCatchState, counter2) == 8);
static_assert(offsetof(TavrinCatchState, signed_value) == 12);
static_assert(offsetof(TavrinCatchState, value16) == 16);
static_assert(offsetof(TavrinCatchState, duration_ms) == 20);
static_assert(offsetof(TavrinCatchState, count) == 24);
static_assert(offsetof(TavrinCatchState, entries) == 26);
static_assert(sizeof(TavrinCatchEntry) == 8);
static_assert(sizeof(TavrinCatchEvent) == 1040 && alignof(TavrinCatchEvent) == 4);
static_assert(offsetof(TavrinCatchEvent, stamp) == 4);
static_assert(offsetof(TavrinCatchEvent, domain) == 8);
static_assert(offsetof(TavrinCatchEvent, u) == 10);
static_assert(sizeof(TavrinMotionEvent) == 8);
static_assert(sizeof(TavrinUsageEvent) == 1028);
static_assert(sizeof(TavrinTrafficEvent) == 190);
static_assert(offsetof(TavrinTrafficEvent, wire_len) == 6);
static_assert(offsetof(TavrinTrafficEvent, captured_len) == 8);
static_assert(offsetof(TavrinTrafficEvent, data) == 10);
static_assert(sizeof(TavrinInputEvent) == 24 && alignof(TavrinInputEvent) == 4);
static_assert(offsetof(TavrinInputEvent, stamp) == 4);
static_assert(offsetof(TavrinInputEvent, domain) == 8);
static_assert(offsetof(TavrinInputEvent, usage) == 10);
static_assert(offsetof(TavrinInputEvent, x) == 14);
static_assert(offsetof(TavrinInputEvent, pan) == 20);

namespace {

// Cap on the usages in one usage event record; any beyond it are dropped, and count reports only
// those copied.
constexpr std::size_t kMaxUsages = 256;
// A traffic payload is cut to the size of the record's data array.
constexpr std::size_t kMaxCaptured = sizeof(TavrinTrafficEvent::data);

}  // namespace

std::optional<CatchFilter> catch_filter_from_c(const TavrinCatchFilter& r) {
  CatchFilter f;
  // The every-class byte is valid only with the blanket id; any other id alongside it makes the
  // record refused.
  if (r.catch_class == kEveryClassByte) {
    if (r.id != kBlanketId) return std::nullopt;
  } else {
    f.cls = catch_class_from_raw(r.catch_class);
    if (!f.cls) return std::nullopt;
    // The blanket id leaves f.id unset; any other value becomes an exact id.
    if (r.id != kBlanketId) f.id = r.id;
  }
  const auto dir = direction_from_raw(r.direction);
  if (!dir) return std::nullopt;
  f.direction = *dir;
  // Capture is taken from any byte without refusal, unlike the class and the direction.
  f.capture = Capture::from_byte(r.capture);
  return f;
}

TavrinCatchFilter catch_filter_to_c(const CatchFilter& f) {
  auto r = zeroed_record<TavrinCatchFilter>();
  const auto [cls, id] = f.wire();
  r.catch_class = cls;
  r.id = id;
  r.direction = raw(f.direction);
  r.capture = capture_byte(f.capture);
  return r;
}

TavrinCatchEvent catch_event_to_c(const CatchEvent& e) {
  auto r = zeroed_record<TavrinCatchEvent>();
  r.stamp = e.stamp;
  r.domain = e.domain;
  // An event that is none of motion, usage or traffic leaves kind and the union at their zeroed
  // values.
  if (const MotionEvent* m = e.motion()) {
    r.kind = TAVRIN_EVENT_MOTION;
    r.u.motion = {m->x, m->y, m->wheel, m->pan};
  } else if (const UsageEvent* u = e.usage()) {
    r.kind = TAVRIN_EVENT_USAGE;
    r.u.usage.usage_class = raw(u->cls);
    r.u.usage.edge = raw(u->edge);
    const std::size_t n = std::min(u->usages.size(), kMaxUsages);
    r.u.usage.count = static_cast<std::uint16_t>(n);
    for (std::size_t i = 0; i < n; ++i) r.u.usage.usages[i] = usage_to_c(u->usages[i]);
  } else if (const TrafficEvent* t = e.traffic()) {
    r.kind = TAVRIN_EVENT_TRAFFIC;
    TavrinTrafficEvent& out = r.u.traffic;
    out.catch_class = raw(t->cls);
    out.id = t->id;
    out.direction = raw(t->direction);
    out.flags = t->flags;
    out.wire_len = t->wire_len;
    const std::size_t n = std::min(t->data.size(), kMaxCaptured);
    out.captured_len = static_cast<std::uint16_t>(n);
    // wire_len is copied as given, whatever fits, while captured_len counts only the bytes
    // actually copied into data.
    if (n > 0) std::memcpy(out.data, t->data.data(), n);
  }
  return r;
}

TavrinInputEvent input_event_to_c(const InputEvent& e) {
  auto r = zeroed_record<TavrinInputEvent>();
  r.kind = static_cast<std::uint8_t>(e.kind);
  r.stamp = e.stamp;
  r.domain = e.domain;
  if (e.kind == InputKind::Motion) {
    r.x = e.motion.x;
    r.y = e.motion.y;
    r.wheel = e.motion.wheel;
    r.pan = e.motion.pan;
  } else {
    r.usage = usage_to_c(e.usage);
  }
  return r;
}

TavrinCatchState catch_state_to_c(const CatchState& s) {
  auto r = zeroed_record<TavrinCatchState>();
  r.flag = s.flag ? 1 : 0;
  r.counter1 = s.counter1;
  r.counter2 = s.counter2;
  // Absent values become sentinels: a missing signed_value reads as INT32_MIN and a missing
  // duration as 0xFFFFFFFF, so those exact values cannot be told from absent.
  r.signed_value = s.signed_value.value_or(INT32_MIN);
  r.value16 = s.value16;
  r.duration_ms = s.duration_ms ? *s.duration_ms : 0xFFFFFFFFu;
  constexpr std::size_t kSlots = sizeof(r.entries) / sizeof(r.entries[0]);
  const std::size_t n = std::min(s.entries.size(), kSlots);
  r.count = static_cast<std::uint16_t>(n);
  // Every slot is written: used slots get the state's entries and the rest get the everything
  // filter with value 0, so with 3 entries count is 3 and slots 3 onward hold that filler.
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (i < n) {
      r.entries[i] = {catch_filter_to_c(s.entries[i].filter), s.entries[i].value};
    } else {
      r.entries[i] = {catch_filter_to_c(CatchFilter::everything()), 0};
    }
  }
  return r;
}

}  // namespace tavrin::capi
