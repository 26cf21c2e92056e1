// Exports of the firmware update. The target and the image are checked
// before the device handle, so a bad target reads the same with or without
// a session.
#include <cstdint>
#include <span>

#include "capi/convert_firmware.h"
#include "capi/device_command.h"
#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "capi/record_exports.h"
#include "tavrin.h"

namespace tavrin::capi {

namespace {

constexpr std::uint8_t kHighestTarget = 1;

}  // namespace
}  // namespace tavrin::capi

using namespace tavrin;

extern "C" TAVRIN_API TavrinStatus tavrin_device_stage_firmware(const TavrinDevice* device,
                                                                uint8_t target,
                                                                const uint8_t* image,
                                                                size_t image_len,
                                                                TavrinProgressFn progress,
                                                                void* user_data) {
  return capi::guard_status([&] {
    if (target > capi::kHighestTarget) return capi::reject(capi::msg::kTargetZeroOrOne);
    if (image == nullptr || image_len == 0) return capi::reject(capi::msg::kImageEmpty);
    if (device == nullptr) return capi::reject(capi::msg::kNullDeviceHandle);
    UpdateProgressFn on_window;
    if (progress != nullptr) {
      on_window = [progress, user_data](const UpdateProgress& p) {
        progress(user_data, p.sent, p.total);
      };
    }
    auto staged = device->device.stage_firmware(target, std::span(image, image_len), on_window);
    return capi::status_of(staged);
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_activate_firmware(const TavrinDevice* device) {
  return capi::device_command(device, [](const Device& d) { return d.activate_firmware(); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_abort_update(const TavrinDevice* device,
                                                              uint8_t target) {
  return capi::guard_status([&] {
    if (target > capi::kHighestTarget) return capi::reject(capi::msg::kTargetZeroOrOne);
    if (device == nullptr) return capi::reject(capi::msg::kNullDeviceHandle);
    return capi::status_of(device->device.abort_update(target));
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_firmware_info(const TavrinDevice* device,
                                                               TavrinFirmwareInfo* out) {
  return capi::fill_record(
      device, out, [](const TavrinDevice& d) { return d.device.firmware_info(); },
      capi::firmware_info_to_c);
}
