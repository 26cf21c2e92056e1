// Device: usage injection and motion, with their value types. Operations
// declared in device/device.h, defined in inject.cc.
#pragma once

#include "device/device.h"
#include "types/action.h"
#include "types/motion.h"
#include "types/motion_flags.h"
#include "types/usage.h"
