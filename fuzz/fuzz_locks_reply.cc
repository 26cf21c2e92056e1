// Runs the lock-table decoder on arbitrary payloads and checks what a
// decoded table promises: it agrees with parse_resp, every entry came from
// inside the payload and names an axis or a usage class, and the table's
// scale lookup never fails for any target and direction.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "protocol/locks_reply.h"
#include "protocol/query_ids.h"
#include "protocol/resp.h"

using tavrin::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  const auto locks = tavrin::parse_locks(payload);
  if (!payload.empty() && payload[0] == tavrin::query_id::kLocks) {
    const auto resp = tavrin::parse_resp(payload);
    const tavrin::Locks* via_resp = tavrin::resp_as<tavrin::Locks>(resp);
    check(locks.has_value() == (via_resp != nullptr));
    if (locks && via_resp) check(*locks == *via_resp);
  }
  if (!locks) return 0;
  check(size >= 2);
  const std::size_t declared = payload[1];
  check(locks->entries.size() <= declared);
  check(size >= 2 + 6 * declared);
  for (const tavrin::LockEntry& e : locks->entries) {
    check(tavrin::raw(e.direction) <= 4);
    check(e.target.is_axis() ? e.target.id <= 3 : e.target.cls <= 2);
    for (std::uint8_t dir = 0; dir <= 5; ++dir) {
      const std::int16_t scale =
          tavrin::lock_scale_of(locks->entries, e.target, static_cast<tavrin::Direction>(dir));
      if (dir > 4) check(scale == tavrin::kScalePass);
    }
  }
  return 0;
}
