// Exports of the box's queries. Each writes its record whole on success and
// leaves it untouched on failure.
#include <chrono>
#include <cstdint>
#include <limits>

#include "capi/convert_queries.h"
#include "capi/convert_session.h"
#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "capi/record_exports.h"
#include "device/queries.h"
#include "device/session.h"
#include "tavrin.h"

namespace tavrin::capi {

namespace {

// A query of the device: `query(device)` gives the Result.
template <class Record, class Query, class ToC>
TavrinStatus query_into(const TavrinDevice* device, Record* out, Query query, ToC to_c) {
  return fill_record(
      device, out, [&](const TavrinDevice& d) { return query(d.device); }, to_c);
}

std::uint32_t whole_millis_saturated(std::chrono::nanoseconds d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms <= 0) return 0;
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  return ms >= static_cast<long long>(kMax) ? kMax : static_cast<std::uint32_t>(ms);
}

}  // namespace
}  // namespace tavrin::capi

using namespace tavrin;

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_health(const TavrinDevice* device,
                                                              TavrinHealth* out) {
  return capi::query_into(
      device, out, [](const Device& d) { return d.query_health(); }, capi::health_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_caps(const TavrinDevice* device,
                                                      TavrinCaps* out) {
  return capi::query_into(
      device, out, [](const Device& d) { return d.caps(); }, capi::caps_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_rate(const TavrinDevice* device,
                                                            TavrinRate* out) {
  return capi::query_into(
      device, out, [](const Device& d) { return d.query_rate(); }, capi::rate_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_stats(const TavrinDevice* device,
                                                             TavrinStats* out) {
  return capi::query_into(
      device, out, [](const Device& d) { return d.query_stats(); }, capi::stats_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_counters(const TavrinDevice* device,
                                                          TavrinCounters* out) {
  return capi::query_into(
      device, out, [](const Device& d) { return Result<CounterValues>(d.counters()); },
      capi::counters_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_device_info(const TavrinDevice* device,
                                                             TavrinDeviceInfo* out) {
  return capi::query_into(
      device, out, [](const Device& d) { return d.device_info(); }, capi::device_info_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_imperfect(const TavrinDevice* device,
                                                                 TavrinImperfectStatus* out) {
  return capi::query_into(
      device, out, [](const Device& d) { return d.query_imperfect(); }, capi::imperfect_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_movement_riding(
    const TavrinDevice* device, bool* enabled, uint32_t* millis) {
  return capi::guard_status([&] {
    if (device == nullptr || enabled == nullptr || millis == nullptr) {
      return capi::reject(capi::msg::kNullPointer);
    }
    auto riding = device->device.query_movement_riding();
    return capi::status_of(riding, [&](const OptionalDuration& d) {
      *enabled = d.has_value();
      *millis = d ? capi::whole_millis_saturated(*d) : 0;
    });
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_emit_pace(const TavrinDevice* device,
                                                                 TavrinEmitPaceStatus* out) {
  return capi::query_into(
      device, out, [](const Device& d) { return d.query_emit_pace(); }, capi::emit_pace_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_bearing(const TavrinDevice* device,
                                                               TavrinBearing* out) {
  return capi::query_into(
      device, out, [](const Device& d) { return d.query_bearing(); }, capi::bearing_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_render(const TavrinDevice* device,
                                                              TavrinRenderStatus* out) {
  return capi::query_into(
      device, out, [](const Device& d) { return d.query_render(); }, capi::render_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_spread(const TavrinDevice* device,
                                                              TavrinSpreadStatus* out) {
  return capi::query_into(
      device, out, [](const Device& d) { return d.query_spread(); }, capi::spread_to_c);
}
