// Injection and motion exports.
#include "capi/convert_usage.h"
#include "capi/device_command.h"
#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "device/inject.h"
#include "tavrin.h"

namespace tavrin::capi {

namespace {

// Null handle, then the usage; then the injection.
TavrinStatus inject_checked(const TavrinDevice* device, const TavrinUsage& usage, Action action) {
  if (!device) return reject(msg::kNullDeviceHandle);
  const auto converted = usage_from_c(usage);
  if (!converted) return reject(msg::kInvalidInputValue);
  return status_of(device->device.inject(*converted, action));
}

}  // namespace
}  // namespace tavrin::capi

using namespace tavrin;

extern "C" TAVRIN_API TavrinStatus tavrin_device_inject(TavrinDevice* device, TavrinUsage usage,
                                                        uint8_t action) {
  return capi::guard_status([&] {
    // The action is checked before the handle.
    const auto converted = action_from_raw(action);
    if (!converted) return capi::reject(capi::msg::kInvalidInjectionAction);
    return capi::inject_checked(device, usage, *converted);
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_press(TavrinDevice* device, TavrinUsage usage) {
  return capi::guard_status([&] { return capi::inject_checked(device, usage, Action::Press); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_soft_release(TavrinDevice* device,
                                                              TavrinUsage usage) {
  return capi::guard_status(
      [&] { return capi::inject_checked(device, usage, Action::SoftRelease); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_force_release(TavrinDevice* device,
                                                               TavrinUsage usage) {
  return capi::guard_status(
      [&] { return capi::inject_checked(device, usage, Action::ForceRelease); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_move_rel(TavrinDevice* device, int16_t dx,
                                                          int16_t dy) {
  return capi::device_command(device, [&](const Device& d) { return d.move_rel(dx, dy); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_move_rel_now(TavrinDevice* device, int16_t dx,
                                                              int16_t dy) {
  return capi::device_command(device, [&](const Device& d) { return d.move_rel_now(dx, dy); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_wheel(TavrinDevice* device, int16_t delta) {
  return capi::device_command(device, [&](const Device& d) { return d.wheel(delta); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_wheel_now(TavrinDevice* device, int16_t delta) {
  return capi::device_command(device, [&](const Device& d) { return d.wheel_now(delta); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_pan(TavrinDevice* device, int16_t delta) {
  return capi::device_command(device, [&](const Device& d) { return d.pan(delta); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_pan_now(TavrinDevice* device, int16_t delta) {
  return capi::device_command(device, [&](const Device& d) { return d.pan_now(delta); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_flush_motion(TavrinDevice* device) {
  return capi::device_command(device, [](const Device& d) { return d.flush_motion(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_discard_motion(TavrinDevice* device) {
  return capi::device_command(device, [](const Device& d) { return d.discard_motion(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_move_axis(TavrinDevice* device,
                                                           TavrinMotion motion, uint8_t timing,
                                                           uint8_t pending) {
  return capi::guard_status([&] {
    if (!device) return capi::reject(capi::msg::kNullDeviceHandle);
    const auto m = capi::motion_from_c(motion);
    const auto t = motion_timing_from_raw(timing);
    const auto p = pending_motion_from_raw(pending);
    if (!m || !t || !p) return capi::reject(capi::msg::kInvalidMotion);
    return capi::status_of(device->device.move_axis(*m, *t, *p));
  });
}
