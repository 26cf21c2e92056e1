// Conversion of the box's firmware slot information to its C record.
#pragma once

#include "tavrin.h"
#include "types/firmware_info.h"

namespace tavrin::capi {

// Chip 1's value bytes as the reply carries them (little-endian); an absent
// chip 1 reads 00 00 00 FF with state 0xFF.
TavrinFirmwareInfo firmware_info_to_c(const FirmwareInfo& info);

}  // namespace tavrin::capi
