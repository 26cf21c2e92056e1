// Control transfers: the request payload and the reading of the reply.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "util/bytes.h"

namespace tavrin {

// The status the library reports for a transfer reply too short to carry
// one.
inline constexpr std::uint8_t kTransferShortReplyStatus = 252;

struct TransferResult {
  std::uint8_t status = 0;
  Bytes data;

  bool operator==(const TransferResult&) const = default;
};

// Selector, the 8 setup bytes in USB order, then the OUT data.
Bytes transfer_payload(std::uint8_t selector, const std::array<std::uint8_t, 8>& setup,
                       std::span<const std::uint8_t> data);

// Byte 1 is the status and bytes 2 onward the data; a reply shorter than
// 2 bytes gives status 252 and no data.
TransferResult transfer_result_from_reply(std::span<const std::uint8_t> reply);

}  // namespace tavrin
