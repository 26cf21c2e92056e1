// Catch filter constructors and class predicates: pure, unchecked copies.
#include "capi/error.h"
#include "tavrin.h"
#include "types/catch_class.h"
#include "types/catch_filter.h"

namespace {

// Usage classes are the raw values 0 to 2; the watch exports turn anything at or above this into
// the refused() record rather than building a filter from it.
constexpr std::uint8_t kUsageClasses = 3;
// Axis ids run from 0 to 3 under the Axis class, so tavrin_catch_filter_watch_axis maps axis 2 to
// (Axis, 2) and maps axis 4 to the refused record.
constexpr std::uint8_t kAxes = 4;

// Value-initialising zeroes direction, capture and reserved, so every constructor returns those
// bytes at 0 unless a with_ export sets them later.
TavrinCatchFilter make(std::uint8_t cls, std::uint16_t id) {
  TavrinCatchFilter f{};
  f.catch_class = cls;
  f.id = id;
  return f;
}

// A record that conversion refuses: class 255 with an exact id.
TavrinCatchFilter refused() { return make(tavrin::kEveryClassByte, 0); }

// reserved is cleared on each direction change, so a record the caller built with stray bytes
// there comes back with it zero.
TavrinCatchFilter with_direction(TavrinCatchFilter f, std::uint8_t direction) {
  f.reserved = 0;
  f.direction = direction;
  return f;
}

}  // namespace

using tavrin::CatchClass;
using tavrin::kBlanketId;
using tavrin::raw;

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_everything(void) {
  return make(tavrin::kEveryClassByte, kBlanketId);
}

extern "C" TAVRIN_API void tavrin_catch_filter_all_input(TavrinCatchFilter* out) {
  if (!out) return;
  // Writes one blanket filter for each input class, from raw value 0 up to and including the Axis
  // class, so out must have room for raw(CatchClass::Axis) + 1 records.
  for (std::uint8_t c = 0; c <= raw(CatchClass::Axis); ++c) out[c] = make(c, kBlanketId);
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_traffic(uint8_t catch_class,
                                                                    uint16_t id) {
  return make(catch_class, id);
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_traffic_class(uint8_t catch_class) {
  return make(catch_class, kBlanketId);
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch(TavrinUsage usage) {
  return usage.usage_class < kUsageClasses ? make(usage.usage_class, usage.id) : refused();
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch_class(uint8_t usage_class) {
  return usage_class < kUsageClasses ? make(usage_class, kBlanketId) : refused();
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch_axis(uint8_t axis) {
  return axis < kAxes ? make(raw(CatchClass::Axis), axis) : refused();
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_watch_axes(void) {
  return make(raw(CatchClass::Axis), kBlanketId);
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_with_direction(TavrinCatchFilter f,
                                                                           uint8_t direction) {
  return with_direction(f, direction);
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_with_capture(TavrinCatchFilter f,
                                                                         uint8_t capture) {
  f.reserved = 0;
  f.capture = capture;
  return f;
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_on_press(TavrinCatchFilter f) {
  return with_direction(f, raw(tavrin::Direction::Positive));
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_inbound(TavrinCatchFilter f) {
  return tavrin_catch_filter_on_press(f);
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_on_release(TavrinCatchFilter f) {
  return with_direction(f, raw(tavrin::Direction::Negative));
}

extern "C" TAVRIN_API TavrinCatchFilter tavrin_catch_filter_outbound(TavrinCatchFilter f) {
  return tavrin_catch_filter_on_release(f);
}

// Capture and reserved are not compared, so two filters that differ only in capture count as the
// same address.
extern "C" TAVRIN_API bool tavrin_catch_filter_same_address(TavrinCatchFilter a,
                                                            TavrinCatchFilter b) {
  return a.catch_class == b.catch_class && a.id == b.id && a.direction == b.direction;
}

extern "C" TAVRIN_API bool tavrin_catch_class_is_input(uint8_t catch_class) {
  return catch_class <= raw(CatchClass::Axis);
}

// Traffic classes are the raw values after Axis, up to and including ClipTransfer; the input
// classes, 0 through Axis, give false here and true from the export above.
extern "C" TAVRIN_API bool tavrin_catch_class_is_traffic(uint8_t catch_class) {
  return catch_class > raw(CatchClass::Axis) && catch_class <= raw(CatchClass::ClipTransfer);
}
