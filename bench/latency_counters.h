// Round-trip times of a manual-time benchmark, kept per iteration and
// reported as median and p99 counters in microseconds.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tavrin::bench {

using Clock = std::chrono::steady_clock;

// Ends one iteration begun at `t0`: sets its manual time and keeps it.
inline void record(benchmark::State& state, std::vector<double>& us, Clock::time_point t0) {
  const std::chrono::duration<double> d = Clock::now() - t0;
  state.SetIterationTime(d.count());
  us.push_back(d.count() * 1e6);
}

inline void report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

}  // namespace tavrin::bench
