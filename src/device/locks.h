// Device: locks and scaling, with their value types. Operations declared in
// device/device.h, defined in locks.cc.
#pragma once

#include "device/device.h"
#include "types/direction.h"
#include "types/lock.h"
#include "types/locks.h"
#include "types/usage.h"
