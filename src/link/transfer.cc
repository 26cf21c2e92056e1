/*
 * Builds control-transfer request payloads and splits a reply into its status and its data.
 */
#include "link/transfer.h"

namespace tavrin {

Bytes transfer_payload(std::uint8_t selector, const std::array<std::uint8_t, 8>& setup,
                       std::span<const std::uint8_t> data) {
  Bytes out;
  // For 4 data bytes, the payload is 1 selector byte + 8 setup bytes + 4 = 13 bytes.
  out.reserve(1 + setup.size() + data.size());
  out.push_back(selector);
  out.insert(out.end(), setup.begin(), setup.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TransferResult transfer_result_from_reply(std::span<const std::uint8_t> reply) {
  // Byte 0 is never read. A 2-byte reply gives its status and empty data.
  if (reply.size() < 2) return {kTransferShortReplyStatus, {}};
  return {reply[1], Bytes(reply.begin() + 2, reply.end())};
}

}  // namespace tavrin
