// Timeline: maps box timestamps (32-bit microseconds that wrap about every
// 71.6 minutes, on one of two box clocks) onto the host's monotonic clock.
//
// Each stamp is widened to 64 bits; the offset between box and host clock
// is the smallest (arrival - stamp) seen over a sliding window of 4096 to
// 8191 samples, so the mapping follows a drifting box clock; an event's
// lag is how much later than that best case it arrived. The two clock
// domains are independent.
//
// Concurrency: none inside; use one Timeline from one thread at a time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "util/deadline.h"

namespace tavrin {

// Offsets in nanoseconds between two 64-bit scales need more than 64 bits.
__extension__ using Int128 = __int128;

class Timeline {
 public:
  static constexpr std::uint32_t kWindow = 4096;
  // A host time this little before the last one returned is raised to it.
  static constexpr std::int64_t kMonotonicSlackNs = 1'000'000;

  struct Observation {
    std::uint64_t box_us = 0;   // the widened stamp
    std::uint64_t host_ns = 0;  // the event's host time, nanoseconds since origin
    std::uint64_t lag_ns = 0;   // how much later than the best case it came
  };

  // The host instant of an observation (saturating at the clock's end).
  Instant host_instant(const Observation& o) const;

  Timeline() : Timeline(SteadyClock::now()) {}
  explicit Timeline(Instant origin) : origin_(origin) {}

  // Records one event that arrived at `now`. REQUIRES: domain is 0 or 1.
  Observation observe_stamp(std::uint32_t stamp, std::uint8_t domain, Instant now);
  // Empties one domain's state (after the box restarted, say).
  void reset(std::uint8_t domain) { domains_.at(domain) = Domain{}; }
  std::uint64_t samples(std::uint8_t domain) const { return domains_.at(domain).samples; }
  Instant origin() const { return origin_; }

 private:
  struct Domain {
    bool started = false;
    std::uint32_t last_stamp = 0;
    std::uint64_t wrap_base = 0;
    std::optional<Int128> current_min;
    std::optional<Int128> previous_min;
    std::uint32_t window_count = 0;
    std::uint64_t last_host_ns = 0;
    std::uint64_t samples = 0;
  };

  static std::uint64_t widen(Domain& d, std::uint32_t stamp);
  static Int128 base_offset(Domain& d, Int128 offset);

  Instant origin_;
  std::array<Domain, 2> domains_{};
};

}  // namespace tavrin
