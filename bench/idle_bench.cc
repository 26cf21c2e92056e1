// What an idle session costs the machine, and how fast it closes.
//
//   IdleWakeups:      an open link on a simulated box's pty with nothing
//                     held; wakeups per second of its reader and keepalive
//                     threads over a 10 s window. Target: 0.
//   HeldLockWakeups:  the same with one lock held in the desired state, so
//                     the keepalive thread has work at its cadence.
//                     Target: only the cadence (2 per second).
//   CloseLatency:     time for the last handle of a link to go (stop and
//                     join both threads), median of 50. Target: < 5 ms.
//   CloseLatencyUnplugged: the same while the box is unplugged and the
//                     reader is in its read-failure backoff.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench/latency_counters.h"
#include "bench/thread_wakeups.h"
#include "link/link.h"
#include "sim/box.h"
#include "sim/pty_box.h"
#include "transport/serial_transport.h"

namespace {

using namespace std::chrono_literals;
using tavrin::bench::Clock;

struct Session {
  std::unique_ptr<tavrin::sim::PtyBox> pty;
  std::optional<tavrin::Link> link;
};

std::optional<Session> open_session(benchmark::State& state) {
  auto box = std::make_shared<tavrin::sim::Box>();
  auto pty = tavrin::sim::PtyBox::open(box, tavrin::sim::PtyOptions{.pace = false});
  if (!pty) {
    state.SkipWithError(pty.error().message().c_str());
    return std::nullopt;
  }
  auto transport = tavrin::SerialTransport::open((*pty)->slave_path());
  if (!transport) {
    state.SkipWithError(transport.error().message().c_str());
    return std::nullopt;
  }
  Session s{std::move(*pty), tavrin::Link::from_transport(*transport)};
  return s;
}

void measure_wakeups(benchmark::State& state, bool hold_lock) {
  auto s = open_session(state);
  if (!s) return;
  if (hold_lock) {
    // As a lock command does it: under the reassert guard.
    const auto guard = s->link->reassert_guard();
    (void)s->link->desired()->apply_lock(tavrin::TargetKey::of(tavrin::Axis::X),
                                         tavrin::Direction::Both, 0);
  }
  std::this_thread::sleep_for(200ms);  // let the threads settle
  double per_second = 0;
  for (auto _ : state) {
    const auto before = tavrin::bench::link_thread_wakeups();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(10s);
    const std::chrono::duration<double> took = Clock::now() - t0;
    const auto after = tavrin::bench::link_thread_wakeups();
    per_second = static_cast<double>(after - before) / took.count();
  }
  state.counters["wakeups_per_s"] = per_second;
}

void BM_IdleWakeups(benchmark::State& state) { measure_wakeups(state, false); }
void BM_HeldLockWakeups(benchmark::State& state) { measure_wakeups(state, true); }

void measure_close(benchmark::State& state, bool unplugged) {
  std::vector<double> us;
  for (auto _ : state) {
    auto s = open_session(state);
    if (!s) return;
    std::this_thread::sleep_for(unplugged ? 150ms : 20ms);
    if (unplugged) {
      s->pty->unplug();
      std::this_thread::sleep_for(150ms);  // the reader is in its backoff now
    }
    const auto t0 = Clock::now();
    s->link.reset();
    tavrin::bench::record(state, us, t0);
  }
  tavrin::bench::report(state, us);
}

void BM_CloseLatency(benchmark::State& state) { measure_close(state, false); }
void BM_CloseLatencyUnplugged(benchmark::State& state) { measure_close(state, true); }

BENCHMARK(BM_IdleWakeups)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HeldLockWakeups)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CloseLatency)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseLatencyUnplugged)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
