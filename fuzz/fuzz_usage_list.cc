// Reads arbitrary counted usage lists (the held usages of a caught usage
// event and of the clip report) and checks what a decoded list promises:
// exactly the announced count, each usage's wire form equal to the bytes
// it came from (so re-encoding gives the input up to the last entry), and
// a list that fails only for empty input, a short payload or a class byte
// above 2.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "types/usage.h"

using tavrin::fuzz::check;

namespace {

// Whether every announced entry fits and names a class; the decoder must
// agree.
bool decodable(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return false;
  const std::size_t count = payload[0];
  if (payload.size() < 1 + count * tavrin::Usage::kWireSize) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (payload[1 + i * tavrin::Usage::kWireSize] > 2) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  const auto usages = tavrin::Usage::decode_list(payload);
  check(usages.has_value() == decodable(payload));
  if (!usages) return 0;
  check(usages->size() == payload[0]);
  for (std::size_t i = 0; i < usages->size(); ++i) {
    const auto wire = (*usages)[i].wire();
    const std::size_t at = 1 + i * tavrin::Usage::kWireSize;
    for (std::size_t k = 0; k < wire.size(); ++k) check(wire[k] == payload[at + k]);
  }
  return 0;
}
