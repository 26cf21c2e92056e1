/*
 * Both methods reserve the line the same way. The bytes start at the later of send time plus
 * latency and the moment the earlier bytes cleared, and line_free_ then moves on by n / 600000
 * seconds.
 */
#include "sim/line_pacer.h"

#include <algorithm>
#include <thread>

namespace tavrin::sim {

LinePacer::Clock::time_point LinePacer::arrival(std::size_t n, Clock::time_point sent) {
  const auto start = std::max(sent + latency_, line_free_);
  // Example: 600 bytes occupy the line for 600 / 600000 = 1 ms.
  const auto on_line = std::chrono::duration<double>(static_cast<double>(n) / kLineBytesPerSecond);
  line_free_ = start + std::chrono::duration_cast<Clock::duration>(on_line);
  return line_free_;
}

void LinePacer::wait_for_line(std::size_t n) {
  const auto now = Clock::now();
  const auto start = std::max(now + latency_, line_free_);
  if (start > now) std::this_thread::sleep_until(start);
  const auto on_line = std::chrono::duration<double>(static_cast<double>(n) / kLineBytesPerSecond);
  line_free_ = start + std::chrono::duration_cast<Clock::duration>(on_line);
}

}  // namespace tavrin::sim
