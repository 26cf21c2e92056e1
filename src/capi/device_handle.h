// TavrinDevice: the heap cell behind a C device handle. Each cell holds one
// share of a Device; the session ends when the last cell is freed.
//
// Exports of every feature family reach the session as `handle->device`.
#pragma once

#include "device/device.h"
#include "tavrin.h"

struct TavrinDevice {
  tavrin::Device device;
};
