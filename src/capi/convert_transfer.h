// Conversions of control-transfer records: the setup packet in, the result
// out.
#pragma once

#include "link/transfer.h"
#include "tavrin.h"
#include "types/setup_packet.h"

namespace tavrin::capi {

SetupPacket setup_from_c(const TavrinSetupPacket& record);
TavrinSetupPacket setup_to_c(const SetupPacket& setup);

// Status, the data length (at most 512) and the data, zero after it; data
// past 512 bytes is dropped. The reserved byte is left as it was.
void write_transfer_result(const TransferResult& result, TavrinTransferResult& out);

}  // namespace tavrin::capi
