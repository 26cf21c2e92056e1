// Round trip of one query through the link, compared with the raw round
// trip of 8 bytes over the same kind of pty.
//
//   RawPtyEcho:      a thread echoes on the pty master; the client writes 8
//                    bytes to the slave and reads them back. No library.
//   LinkQuery:       Link::query_timeout over a SerialTransport on the slave
//                    of a simulated box's pty (sim::PtyBox, unpaced), which
//                    decodes each query and answers it on its own thread.
//
//   QueryAgainstRawEcho: the two alternating in one loop, so both see the
//                    same load; reports both medians and p99s and their
//                    median ratio.
//
// Each reports median and p99 of its round trips (microseconds) as counters.
// Target: the query's median within 1.2x the raw echo's, measured in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/latency_counters.h"
#include "bench/pty_echo.h"
#include "link/link.h"
#include "sim/box.h"
#include "sim/pty_box.h"
#include "transport/serial_transport.h"

namespace {

using tavrin::bench::Clock;
using tavrin::bench::record;
using tavrin::bench::report;

void BM_RawPtyEcho(benchmark::State& state) { tavrin::bench::measure_raw_echo(state, 1); }

void BM_LinkQuery(benchmark::State& state) {
  auto box = std::make_shared<tavrin::sim::Box>();
  auto pty = tavrin::sim::PtyBox::open(box, tavrin::sim::PtyOptions{.pace = false});
  if (!pty) {
    state.SkipWithError(pty.error().message().c_str());
    return;
  }
  auto transport = tavrin::SerialTransport::open((*pty)->slave_path());
  if (!transport) {
    state.SkipWithError(transport.error().message().c_str());
    return;
  }
  std::vector<double> us;
  {
    auto link = tavrin::Link::from_transport(*transport);
    for (auto _ : state) {
      const auto t0 = Clock::now();
      auto r = link.query_timeout(tavrin::sim::kQueryHealth, std::chrono::milliseconds(1000));
      if (!r) {
        state.SkipWithError(r.error().message().c_str());
        break;
      }
      record(state, us, t0);
    }
  }
  report(state, us);
}

// Both round trips alternating in one loop, so that they see the same load
// on a shared machine: the ratio of the medians is the figure to compare
// with the target (1.2x).
void BM_QueryAgainstRawEcho(benchmark::State& state) {
  const auto echo = tavrin::bench::PtyEcho::open();
  auto box = std::make_shared<tavrin::sim::Box>();
  auto pty = tavrin::sim::PtyBox::open(box, tavrin::sim::PtyOptions{.pace = false});
  if (!echo || !pty) {
    state.SkipWithError("pty");
    return;
  }
  auto transport = tavrin::SerialTransport::open((*pty)->slave_path());
  if (!transport) {
    state.SkipWithError(transport.error().message().c_str());
    return;
  }
  const std::uint8_t msg[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<double> raw_us;
  std::vector<double> query_us;
  {
    auto link = tavrin::Link::from_transport(*transport);
    for (auto _ : state) {
      const auto t0 = Clock::now();
      echo->round_trip(msg);
      const auto t1 = Clock::now();
      auto r = link.query_timeout(tavrin::sim::kQueryHealth, std::chrono::milliseconds(1000));
      const auto t2 = Clock::now();
      if (!r) {
        state.SkipWithError(r.error().message().c_str());
        break;
      }
      state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
      raw_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      query_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
  }
  if (raw_us.empty() || query_us.empty()) return;
  std::sort(raw_us.begin(), raw_us.end());
  std::sort(query_us.begin(), query_us.end());
  const auto pct = [](const std::vector<double>& v, std::size_t p) {
    return v[std::min(v.size() - 1, v.size() * p / 100)];
  };
  state.counters["raw_median_us"] = pct(raw_us, 50);
  state.counters["raw_p99_us"] = pct(raw_us, 99);
  state.counters["query_median_us"] = pct(query_us, 50);
  state.counters["query_p99_us"] = pct(query_us, 99);
  state.counters["median_ratio"] = pct(query_us, 50) / pct(raw_us, 50);
}

BENCHMARK(BM_RawPtyEcho)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkQuery)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryAgainstRawEcho)
    ->UseManualTime()
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
