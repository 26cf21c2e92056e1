// The faults a test can switch on in the simulated box. A plain value kept
// by the Box under its lock; see the Box's fault methods for their effect.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace tavrin::sim {

struct Faults {
  // Answer no query and no control transfer.
  bool silent = false;
  // Query id -> the first try (1-based, counted from when the fault was
  // set) that is answered; earlier tries get no reply.
  std::map<std::uint8_t, int> answer_from_try;
  // Written before every reply frame.
  std::vector<std::uint8_t> noise;
  // Outgoing frames whose checksum is still to be corrupted.
  int corrupt_frames = 0;
  // When non-zero, every outgoing frame is written in pieces of this size.
  std::size_t split_piece = 0;
  // Replies still to hold back; once this many are held they go out in
  // reverse order.
  std::size_t hold_count = 0;
  // Replies go out this long after the request arrived.
  std::chrono::milliseconds reply_delay{0};
  // Payloads sent instead of the built reply, by query id and by option id.
  std::map<std::uint8_t, std::vector<std::uint8_t>> query_overrides;
  std::map<std::uint8_t, std::vector<std::uint8_t>> option_overrides;
  // Query ids whose next query is preceded by a hello (one-shot each).
  std::set<std::uint8_t> hello_before_answer;
};

}  // namespace tavrin::sim
