/*
 * Converts USB control setup packets both ways field for field and writes a transfer result into
 * the caller's record, cutting the data to the record's 512-byte array.
 */
#include "capi/convert_transfer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tavrin::capi {

static_assert(sizeof(TavrinSetupPacket) == 8);
static_assert(offsetof(TavrinSetupPacket, request_type) == 0);
static_assert(offsetof(TavrinSetupPacket, request) == 1);
static_assert(offsetof(TavrinSetupPacket, value) == 2);
static_assert(offsetof(TavrinSetupPacket, index) == 4);
static_assert(offsetof(TavrinSetupPacket, length) == 6);

static_assert(sizeof(TavrinTransferResult) == 516);
static_assert(offsetof(TavrinTransferResult, status) == 0);
static_assert(offsetof(TavrinTransferResult, reserved) == 1);
static_assert(offsetof(TavrinTransferResult, len) == 2);
static_assert(offsetof(TavrinTransferResult, data) == 4);

SetupPacket setup_from_c(const TavrinSetupPacket& record) {
  // The fields follow the record's layout order: request_type, request, value, index, length.
  return SetupPacket{record.request_type, record.request, record.value, record.index,
                     record.length};
}

TavrinSetupPacket setup_to_c(const SetupPacket& setup) {
  return TavrinSetupPacket{setup.request_type, setup.request, setup.value, setup.index,
                           setup.length};
}

void write_transfer_result(const TransferResult& result, TavrinTransferResult& out) {
  // Example: 600 bytes of data give len 512 and copy the first 512; no data gives len 0.
  const std::size_t n = std::min(result.data.size(), sizeof(out.data));
  out.status = result.status;
  out.len = static_cast<std::uint16_t>(n);
  // Clearing the whole array means no bytes of an earlier result remain after len.
  std::memset(out.data, 0, sizeof(out.data));
  // The n > 0 guard keeps memcpy from getting data() of an empty vector, which may be null.
  if (n > 0) std::memcpy(out.data, result.data.data(), n);
}

}  // namespace tavrin::capi
