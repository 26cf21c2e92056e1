// Reads arbitrary control-transfer reply payloads: byte 1 is the status and
// the rest the data, a reply under two bytes is status 252 with no data,
// and no byte is invented or lost.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "link/transfer.h"

using tavrin::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> reply(data, size);
  const tavrin::TransferResult result = tavrin::transfer_result_from_reply(reply);
  if (size < 2) {
    check(result.status == tavrin::kTransferShortReplyStatus && result.data.empty());
    return 0;
  }
  check(result.status == data[1]);
  check(result.data.size() == size - 2);
  check(std::equal(result.data.begin(), result.data.end(), data + 2));
  return 0;
}
