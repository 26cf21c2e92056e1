// Reads arbitrary catch-state replies (query 7) and checks what a decoded
// state promises: it agrees with parse_resp, it holds no more entries than
// both the announced count and the payload allow, every entry names a
// class (or every class with every id) and a direction of 0 to 4, and each
// entry's filter gives back the class, id, direction and capture bytes it
// was read from, so the catch-table frame built from it addresses the same
// entry.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "protocol/caught_event.h"
#include "protocol/query_ids.h"
#include "protocol/resp.h"
#include "util/little_endian.h"

using tavrin::fuzz::check;

namespace {

constexpr std::size_t kHeader = 19;
constexpr std::size_t kEntry = 7;

// The entry's bytes, found by walking the announced entries the way the
// box lays them out and skipping those the decoder must skip.
void check_entries(std::span<const std::uint8_t> p, const tavrin::CatchState& state) {
  const std::size_t room = (p.size() - kHeader) / kEntry;
  check(state.entries.size() <= p[18] && state.entries.size() <= room);
  std::size_t next = 0;
  for (std::size_t i = 0; i < p[18] && i < room; ++i) {
    const auto entry = p.subspan(kHeader + i * kEntry, kEntry);
    const bool every_class = entry[0] == 0xFF && tavrin::read_le16(entry, 1) == 0xFFFF;
    if (entry[3] > 4 || (entry[0] > 11 && !every_class)) continue;
    check(next < state.entries.size());
    const tavrin::CatchEntry& e = state.entries[next++];
    const tavrin::Bytes wire = tavrin::catch_entry_payload(e.filter, tavrin::CatchOp::Add);
    check(wire[0] == entry[0] && wire[1] == entry[1] && wire[2] == entry[2]);
    check(wire[3] == entry[3] && wire[5] == entry[4]);
    check(e.value == tavrin::read_le16(entry, 5));
    check(!e.filter.cls ? !e.filter.id : true);
  }
  check(next == state.entries.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> p(data, size);
  const auto state = tavrin::parse_catch_state(p);
  const auto resp = tavrin::parse_resp(p);
  const auto* via_resp = tavrin::resp_as<tavrin::CatchState>(resp);
  check(state.has_value() == (via_resp != nullptr));
  if (!state) {
    check(size < kHeader || data[0] != tavrin::query_id::kCatchState);
    return 0;
  }
  check(size >= kHeader && data[0] == tavrin::query_id::kCatchState);
  check(via_resp->entries == state->entries);
  check(state->signed_value != INT32_MIN);
  check(state->duration_ms != 0xFFFF);
  check_entries(p, *state);
  return 0;
}
