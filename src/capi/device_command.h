// The shape of a plain device command export: a null handle fails the
// argument check, otherwise `work(device)` runs and its Status becomes the
// export's status and last error.
//
// Call from any thread; the Device does its own locking.
#pragma once

#include "capi/device_handle.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "tavrin.h"

namespace tavrin::capi {

template <class Work>
TavrinStatus device_command(const TavrinDevice* device, Work&& work) {
  return guard_status([&] {
    if (!device) return reject(msg::kNullDeviceHandle);
    return status_of(work(device->device));
  });
}

}  // namespace tavrin::capi
