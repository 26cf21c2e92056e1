// What the machine itself allows the other benchmarks, measured without the
// library: how long a running thread can lose its core, and how much a pty
// round trip slows down when both ends have sat idle for a while. On a
// virtual machine both can be far larger than the library's own costs, so
// the catch and update figures are read beside these.
//
// - Core stalls: one thread per core, pinned and never sleeping, notes
//   every gap in its view of the clock. A gap is time the core ran
//   something else or was taken away (a virtual CPU the host descheduled).
//   A gap over 853 us is longer than a 256-event queue lasts at 300 000
//   events per second: a receiver caught in it must lose events.
// - Round trips after idling: a frame-sized write to a pty and its echo,
//   with both ends asleep in poll() for `idle_us` before each trip. A
//   firmware window leaves the link idle about 14 ms between answers.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/latency_counters.h"
#include "bench/pty_echo.h"

namespace tavrin::bench {
namespace {

using namespace std::chrono_literals;

constexpr auto kWatchFor = 2s;
constexpr double kNoticedGapUs = 200;
constexpr double kQueueCoverUs = 256.0 / 300000.0 * 1e6;

struct Gaps {
  int noticed = 0;      // over kNoticedGapUs
  int over_cover = 0;   // over kQueueCoverUs
  double worst_us = 0;
};

Gaps watch_core(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  Gaps gaps;
  const auto start = Clock::now();
  auto last = start;
  for (auto now = start; now - start < kWatchFor; now = Clock::now()) {
    const double gap = std::chrono::duration<double, std::micro>(now - last).count();
    if (gap > kNoticedGapUs) ++gaps.noticed;
    if (gap > kQueueCoverUs) ++gaps.over_cover;
    gaps.worst_us = std::max(gaps.worst_us, gap);
    last = now;
  }
  return gaps;
}

void BM_CoreStalls(benchmark::State& state) {
  const int cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  Gaps total;
  double seconds = 0;
  for (auto _ : state) {
    std::vector<Gaps> per_core(static_cast<std::size_t>(cores));
    std::vector<std::thread> watchers;
    for (int cpu = 0; cpu < cores; ++cpu) {
      watchers.emplace_back(
          [&per_core, cpu] { per_core[static_cast<std::size_t>(cpu)] = watch_core(cpu); });
    }
    for (auto& w : watchers) w.join();
    for (const Gaps& g : per_core) {
      total.noticed += g.noticed;
      total.over_cover += g.over_cover;
      total.worst_us = std::max(total.worst_us, g.worst_us);
    }
    seconds += std::chrono::duration<double>(kWatchFor).count() * cores;
  }
  state.counters["gaps_over_200us_per_core_s"] = total.noticed / seconds;
  state.counters["gaps_over_853us_per_core_s"] = total.over_cover / seconds;
  state.counters["worst_gap_ms"] = total.worst_us / 1e3;
}
BENCHMARK(BM_CoreStalls)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PtyRoundTripAfterIdle(benchmark::State& state) {
  const auto idle = std::chrono::microseconds(state.range(0));
  const auto echo = PtyEcho::open();
  if (!echo) {
    state.SkipWithError("pty");
    return;
  }
  // An acknowledgement's size.
  const std::uint8_t msg[14] = {};
  std::vector<double> us;
  for (auto _ : state) {
    std::this_thread::sleep_for(idle);
    const auto t0 = Clock::now();
    echo->round_trip(msg);
    record(state, us, t0);
  }
  report(state, us);
  state.counters["p90_us"] = us.empty() ? 0 : us[us.size() * 9 / 10];
}
BENCHMARK(BM_PtyRoundTripAfterIdle)
    ->ArgName("idle_us")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(14000)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrin::bench

BENCHMARK_MAIN();
