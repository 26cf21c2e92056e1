// Device: the session's log lines (Device::logs gives a LogStream).
// Declared in device/device.h, defined in logs.cc.
#pragma once

#include "device/device.h"
#include "device/log_stream.h"
