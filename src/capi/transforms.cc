// Transform exports: add, remove, remap, swap, clear and the read-back of
// the box's transform table.
#include "capi/convert_usage.h"
#include "capi/device_command.h"
#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "capi/record_exports.h"
#include "capi/transforms_convert.h"
#include "device/transforms.h"
#include "tavrin.h"

namespace tavrin::capi {

namespace {

// Null handle or record, then the record; then `op` on the transform.
template <class Op>
TavrinStatus with_transform(TavrinDevice* device, const TavrinTransform* record, Op op) {
  return guard_status([&] {
    if (!device || !record) return reject(msg::kNullPointer);
    const auto t = transform_from_c(*record);
    if (!t) return reject(msg::kInvalidTransform);
    return status_of(op(device->device, *t));
  });
}

}  // namespace
}  // namespace tavrin::capi

using namespace tavrin;

extern "C" TAVRIN_API TavrinStatus tavrin_device_transform(TavrinDevice* device,
                                                           const TavrinTransform* transform) {
  return capi::with_transform(device, transform, [](const Device& d, const Transform& t) {
    return tavrin::transform(d, t);
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_untransform(TavrinDevice* device,
                                                             const TavrinTransform* transform) {
  return capi::with_transform(device, transform, [](const Device& d, const Transform& t) {
    return tavrin::untransform(d, t);
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_transform_remap(TavrinDevice* device,
                                                                 TavrinLockTarget src,
                                                                 TavrinLockTarget dst) {
  return capi::guard_status([&] {
    const auto source = capi::lock_target_from_c(src);
    const auto dest = capi::lock_target_from_c(dst);
    if (!source || !dest) return capi::reject(capi::msg::kInvalidTransformRemap);
    if (!device) return capi::reject(capi::msg::kNullDeviceHandle);
    return capi::status_of(
        tavrin::transform(device->device, Transform{*source, *dest, TransformOp::Remap}));
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_transform_swap(TavrinDevice* device, uint8_t a,
                                                                uint8_t b) {
  return capi::guard_status([&] {
    const auto first = axis_from_raw(a);
    const auto second = axis_from_raw(b);
    if (!first || !second) return capi::reject(capi::msg::kInvalidAxis);
    if (!device) return capi::reject(capi::msg::kNullDeviceHandle);
    return capi::status_of(tavrin::transform_swap(device->device, *first, *second));
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_clear_transforms(TavrinDevice* device) {
  return capi::device_command(device, [](const Device& d) { return tavrin::clear_transforms(d); });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_query_transforms(TavrinDevice* device,
                                                                  TavrinTransforms* out) {
  return capi::fill_record(
      device, out, [](const TavrinDevice& d) { return tavrin::query_transforms(d.device); },
      capi::transforms_to_c);
}
