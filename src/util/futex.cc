#include "util/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

namespace tavrin {

void futex_wait_until(std::atomic<std::uint32_t>& word, std::uint32_t seen, Instant deadline) {
  timespec abs{};
  timespec* timeout = nullptr;
  if (deadline != kNoDeadline) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    abs.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
    abs.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
    timeout = &abs;
  }
  // steady_clock is CLOCK_MONOTONIC on Linux; FUTEX_WAIT_BITSET takes an
  // absolute time on that clock, so a retried wait keeps its deadline.
  (void)::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word),
                  FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seen, timeout, nullptr,
                  FUTEX_BITSET_MATCH_ANY);
}

void futex_wake(std::atomic<std::uint32_t>& word, int count) {
  (void)::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word),
                  FUTEX_WAKE | FUTEX_PRIVATE_FLAG, count, nullptr, nullptr, 0);
}

}  // namespace tavrin
