// Round trip of one query through the link, compared with the raw round
// trip of 8 bytes over the same kind of pty.
//
//   RawPtyEcho:      a thread echoes on the pty master; the client writes 8
//                    bytes to the slave and reads them back. No library.
//   LinkQuery:       Link::query_timeout over a SerialTransport on the slave
//                    of a simulated box's pty (sim::PtyBox, unpaced), which
//                    decodes each query and answers it on its own thread.
//
// Each reports median and p99 of its round trips (microseconds) as counters.
// Target: LinkQuery's median within 1.5x RawPtyEcho's.
#include <benchmark/benchmark.h>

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

BENCHMARK(BM_RawPtyEcho)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkQuery)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
