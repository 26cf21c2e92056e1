// The link's five traffic counters. Each is updated atomically and read
// without a lock, so any thread may read or bump them at any time.
#pragma once

#include <atomic>
#include <cstdint>

namespace tavrin {

// A copy of the counters, in their reporting order.
struct CounterValues {
  std::uint64_t frames_sent = 0;
  std::uint64_t frames_received = 0;
  std::uint64_t checksum_errors = 0;
  std::uint64_t reconnects = 0;
  std::uint64_t restarts = 0;

  bool operator==(const CounterValues&) const = default;
};

struct Counters {
  // Frames whose bytes were all written.
  std::atomic<std::uint64_t> frames_sent{0};
  // Intact frames of a known type that the reader routed.
  std::atomic<std::uint64_t> frames_received{0};
  // The checksum error count of the reader's current decoder; starts again
  // from 0 when the transport is swapped.
  std::atomic<std::uint64_t> checksum_errors{0};
  std::atomic<std::uint64_t> reconnects{0};
  std::atomic<std::uint64_t> restarts{0};

  CounterValues values() const {
    constexpr auto r = std::memory_order_relaxed;
    return {frames_sent.load(r), frames_received.load(r), checksum_errors.load(r),
            reconnects.load(r), restarts.load(r)};
  }
};

}  // namespace tavrin
