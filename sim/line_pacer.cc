#include "sim/line_pacer.h"

#include <algorithm>
#include <thread>

namespace tavrin::sim {

LinePacer::Clock::time_point LinePacer::arrival(std::size_t n, Clock::time_point sent) {
  const auto start = std::max(sent + latency_, line_free_);
  const auto on_line = std::chrono::duration<double>(static_cast<double>(n) / kLineBytesPerSecond);
  line_free_ = start + std::chrono::duration_cast<Clock::duration>(on_line);
  return line_free_;
}

void LinePacer::wait(std::size_t n) { std::this_thread::sleep_until(arrival(n, Clock::now())); }

}  // namespace tavrin::sim
