// Deadlines on the monotonic clock. A timeout too large to add to the
// current instant saturates to "no deadline" instead of overflowing.
#pragma once

#include <chrono>

namespace tavrin {

using SteadyClock = std::chrono::steady_clock;
using Instant = SteadyClock::time_point;

inline constexpr Instant kNoDeadline = Instant::max();

template <class Rep, class Period>
Instant deadline_after(std::chrono::duration<Rep, Period> timeout, Instant now = SteadyClock::now()) {
  using std::chrono::duration_cast;
  if (timeout <= std::chrono::duration<Rep, Period>::zero()) return now;
  // Compare in the clock's own unit; anything past Instant::max() waits forever.
  const auto left = Instant::max() - now;
  if (std::chrono::duration<double>(timeout) >= std::chrono::duration<double>(left)) {
    return kNoDeadline;
  }
  const auto d = duration_cast<SteadyClock::duration>(timeout);
  if (d >= left) return kNoDeadline;
  return now + d;
}

}  // namespace tavrin
