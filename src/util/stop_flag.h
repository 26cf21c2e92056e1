// Sleeping in short slices so that a thread notices its stop flag quickly.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "util/deadline.h"

namespace tavrin {

using StopFlag = std::atomic<bool>;

// Sleeps until `deadline` in slices of at most `slice`, returning early
// once `stop` is set. Returns false when it returned because of `stop`.
inline bool sleep_until_or_stopped(const StopFlag& stop, Instant deadline,
                                   std::chrono::milliseconds slice) {
  while (!stop.load(std::memory_order_acquire)) {
    const Instant now = SteadyClock::now();
    if (now >= deadline) return true;
    const auto left = deadline - now;
    std::this_thread::sleep_for(std::min<SteadyClock::duration>(left, slice));
  }
  return false;
}

inline bool sleep_for_or_stopped(const StopFlag& stop, std::chrono::milliseconds d,
                                 std::chrono::milliseconds slice) {
  return sleep_until_or_stopped(stop, deadline_after(d), slice);
}

}  // namespace tavrin
