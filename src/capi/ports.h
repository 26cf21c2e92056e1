// Conversion of a found port into its C record.
#pragma once

#include "tavrin.h"
#include "types/port.h"

namespace tavrin::capi {

// Fills `out` from `port` (text truncated and zero-filled, has_serial set
// from the serial's presence). Returns false, leaving `out` unspecified,
// when the path does not fit the record with its NUL (512 bytes or more):
// a cut path would name another file.
bool port_to_c(const PortInfo& port, TavrinPortInfo& out);

}  // namespace tavrin::capi
