// Raw report and control transfer exports.
#include <chrono>
#include <span>

#include "capi/convert_transfer.h"
#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "device/raw.h"
#include "util/timings.h"
#include "tavrin.h"

namespace tavrin::capi {

namespace {

// Null handle or result, then the OUT data; then the transfer.
TavrinStatus transfer_checked(const TavrinDevice* device, std::uint8_t selector,
                              const TavrinSetupPacket& setup, const std::uint8_t* out_data,
                              std::size_t out_len, std::chrono::milliseconds timeout,
                              TavrinTransferResult* result) {
  return guard_status([&] {
    if (!device || !result) return reject(msg::kNullPointer);
    if (out_len > 0 && !out_data) return reject(msg::kNullOutData);
    const std::span<const std::uint8_t> data(out_data, out_len);
    auto reply = device->device.transfer_timeout(selector, setup_from_c(setup), data, timeout);
    return status_of(reply, [&](const TransferResult& r) { write_transfer_result(r, *result); });
  });
}

}  // namespace
}  // namespace tavrin::capi

using namespace tavrin;

extern "C" TAVRIN_API TavrinStatus tavrin_device_raw(TavrinDevice* device, uint8_t endpoint,
                                                     uint8_t direction, const uint8_t* data,
                                                     size_t len) {
  return capi::guard_status([&] {
    if (!device) return capi::reject(capi::msg::kNullDeviceHandle);
    const auto flow = direction_from_raw(direction);
    if (!flow) return capi::reject(capi::msg::kInvalidDirection);
    if (len > 0 && !data) return capi::reject(capi::msg::kNullBytes);
    // A zero length sends no report bytes, whatever `data` points at.
    const std::span<const std::uint8_t> report(data, len);
    return capi::status_of(device->device.raw(endpoint, *flow, report));
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_transfer(TavrinDevice* device, uint8_t selector,
                                                          TavrinSetupPacket setup,
                                                          const uint8_t* out_data, size_t out_len,
                                                          TavrinTransferResult* result) {
  return capi::transfer_checked(device, selector, setup, out_data, out_len, kTransferTimeout,
                                result);
}

extern "C" TAVRIN_API TavrinStatus tavrin_device_transfer_timeout(
    TavrinDevice* device, uint8_t selector, TavrinSetupPacket setup, const uint8_t* out_data,
    size_t out_len, uint32_t timeout_ms, TavrinTransferResult* result) {
  return capi::transfer_checked(device, selector, setup, out_data, out_len,
                                std::chrono::milliseconds(timeout_ms), result);
}
