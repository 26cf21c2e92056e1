// Traffic-event accessors and the usage-report lookup: pure reads of the
// records an event stream fills.
#include <algorithm>
#include <cstddef>

#include "capi/convert_usage.h"
#include "tavrin.h"
#include "types/catch_class.h"

namespace {

constexpr std::size_t kSetupSize = 8;
constexpr std::uint8_t kRuleActedBit = 0x80;
constexpr std::uint8_t kBusKinds = 9;
constexpr std::uint8_t kBusKindOneArg = 3;
constexpr std::uint8_t kBusKindTwoArgs = 5;

using tavrin::CatchClass;
using tavrin::raw;

bool is(const TavrinTrafficEvent* e, CatchClass c) { return e && e->catch_class == raw(c); }

bool carries_setup(const TavrinTrafficEvent* e) {
  return is(e, CatchClass::Control) || is(e, CatchClass::ClipTransfer);
}

std::size_t captured(const TavrinTrafficEvent* e) {
  return std::min<std::size_t>(e->captured_len, sizeof e->data);
}

std::uint8_t data_byte(const TavrinTrafficEvent* e, std::size_t i) {
  return i < captured(e) ? e->data[i] : 0;
}

}  // namespace

extern "C" TAVRIN_API const uint8_t* tavrin_traffic_event_data(const TavrinTrafficEvent* event,
                                                               size_t* out_len) {
  if (!event) {
    if (out_len) *out_len = 0;
    return nullptr;
  }
  std::size_t skip = 0;
  std::size_t len = captured(event);
  if (carries_setup(event)) {
    skip = len >= kSetupSize ? kSetupSize : 0;
    len = len >= kSetupSize ? len - kSetupSize : 0;
  }
  if (out_len) *out_len = len;
  return event->data + skip;
}

extern "C" TAVRIN_API const uint8_t* tavrin_traffic_event_setup(const TavrinTrafficEvent* event) {
  if (!carries_setup(event) || captured(event) < kSetupSize) return nullptr;
  return event->data;
}

extern "C" TAVRIN_API bool tavrin_traffic_event_truncated(const TavrinTrafficEvent* event) {
  return event && event->captured_len < event->wire_len;
}

extern "C" TAVRIN_API bool tavrin_traffic_event_rule_acted(const TavrinTrafficEvent* event) {
  return event && event->catch_class >= raw(CatchClass::HidIn) &&
         event->catch_class <= raw(CatchClass::Emit) && (event->flags & kRuleActedBit) != 0;
}

extern "C" TAVRIN_API bool tavrin_traffic_event_bulk_end_of_transfer(
    const TavrinTrafficEvent* event) {
  return is(event, CatchClass::VendorBulk) && (event->flags & 0x01) != 0;
}

extern "C" TAVRIN_API bool tavrin_traffic_event_bulk_zlp(const TavrinTrafficEvent* event) {
  return is(event, CatchClass::VendorBulk) && (event->flags & 0x02) != 0;
}

extern "C" TAVRIN_API bool tavrin_traffic_event_control_status(const TavrinTrafficEvent* event,
                                                               uint8_t* out) {
  if (!is(event, CatchClass::Control)) return false;
  if (out) *out = event->flags & 0x03;
  return true;
}

extern "C" TAVRIN_API bool tavrin_traffic_event_transfer_status(const TavrinTrafficEvent* event,
                                                                uint8_t* out) {
  if (!is(event, CatchClass::ClipTransfer)) return false;
  if (out) *out = event->flags;
  return true;
}

extern "C" TAVRIN_API bool tavrin_traffic_event_bus_event(const TavrinTrafficEvent* event,
                                                          uint8_t* out) {
  if (!is(event, CatchClass::Bus) || event->flags > kBusKinds) return false;
  if (out) {
    const std::uint8_t kind = event->flags;
    out[0] = kind;
    out[1] = kind == kBusKindOneArg ? data_byte(event, 0) : 0;
    out[2] = kind == kBusKindTwoArgs ? data_byte(event, 0) : 0;
    out[3] = kind == kBusKindTwoArgs ? data_byte(event, 1) : 0;
  }
  return true;
}

extern "C" TAVRIN_API bool tavrin_usage_event_is_held(const TavrinUsageEvent* event,
                                                      TavrinUsage usage) {
  return event != nullptr && tavrin::capi::lists_usage(event->usages, event->count, usage);
}
