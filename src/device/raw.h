// Device: raw reports and control transfers, with their value types.
// Operations declared in device/device.h, defined in raw.cc.
#pragma once

#include "device/device.h"
#include "link/transfer.h"
#include "types/direction.h"
#include "types/setup_packet.h"
