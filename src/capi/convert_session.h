// Conversions of the session records (version, cloned device, box list
// entry) into their C records.
#pragma once

#include "tavrin.h"
#include "types/box_info.h"
#include "types/device_info.h"
#include "types/version.h"

namespace tavrin::capi {

TavrinVersion version_to_c(const Version& version);
TavrinDeviceInfo device_info_to_c(const DeviceInfo& info);
// False, leaving `out` unspecified, when the port path does not fit its
// record (512 bytes or more).
bool box_info_to_c(const BoxInfo& box, TavrinBoxInfo& out);

}  // namespace tavrin::capi
