// Patch exports: stage, apply, clear and the read-back of the staged set.
#include "capi/device_command.h"
#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "capi/patches_convert.h"
#include "capi/record_exports.h"
#include "device/patches.h"
#include "tavrin.h"

using namespace tavrin;

extern "C" TAVRIN_API TavrinStatus tavrin_device_set_patch(TavrinDevice* device,
                                                           const TavrinPatch* patch) {
  return capi::guard_status([&] {
    if (!device || !patch) return capi::reject(capi::msg::kNullPointer);
    const auto converted = capi::patch_from_c(*patch);
    if (!converted) return capi::reject(capi::msg::kInvalidPatchSection);
    return capi::status_of(tavrin::set_patch(device->device, *converted));
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_apply_patch(TavrinDevice* device) {
  return capi::device_command(device, [](const Device& d) { return tavrin::apply_patch(d); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_clear_patch(TavrinDevice* device) {
  return capi::device_command(device, [](const Device& d) { return tavrin::clear_patch(d); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_patches(TavrinDevice* device,
                                                               TavrinPatchSet* out) {
  return capi::fill_record(
      device, out, [](const TavrinDevice& d) { return tavrin::query_patches(d.device); },
      capi::patch_set_to_c);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_patch_entry(TavrinDevice* device,
                                                                   uint8_t index,
                                                                   TavrinPatch* out) {
  return capi::guard_status([&] {
    if (!device || !out) return capi::reject(capi::msg::kNullPointer);
    auto patch = tavrin::query_patch_entry(device->device, index);
    return capi::status_of(patch, [&](const Patch& p) { capi::write_patch(p, *out); });
  });
}
