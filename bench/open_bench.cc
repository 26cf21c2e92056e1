// Opening a session against the simulated box on a pty, beside what it is
// made of, all measured in the same run:
//
//   RawPtyEcho3:   three raw round trips of 8 bytes over a pty (a thread
//                  echoes on the master). No library: the floor for the
//                  handshake's three exchanges (version, caps, stats).
//   ThreadStartup: starting two threads and seeing both run, then joining
//                  them: what a link's reader and keepalive cost to start.
//   OpenHandshake: on the pty of a sim::PtyBox, the serial transport, the
//                  link and its two threads, and the handshake: what
//                  Device::open does before it records the box identity.
//   IdentityLookup: the identity step of Device::open: the serial number of
//                  the opened path, looked up for that one tty in libudev.
//   OpenSession:   Device::open as a whole: OpenHandshake + IdentityLookup.
// (bench/umockdev_discovery_bench.cc measures the same on a machine with
// 500 emulated ttys.)
// Releasing a session is never timed.
//
// Each reports median and p99 in microseconds as counters.
// Target: OpenHandshake's median within 2 x (RawPtyEcho3 + ThreadStartup).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/latency_counters.h"
#include "bench/pty_echo.h"
#include "device/device.h"
#include "device/session.h"
#include "device/identity_lookup.h"
#include "sim/box.h"
#include "sim/pty_box.h"
#include "transport/serial_transport.h"

namespace {

using tavrin::bench::Clock;
using tavrin::bench::record;
using tavrin::bench::report;

void BM_RawPtyEcho3(benchmark::State& state) { tavrin::bench::measure_raw_echo(state, 3); }

void BM_ThreadStartup(benchmark::State& state) {
  std::vector<double> us;
  for (auto _ : state) {
    std::atomic<int> running{0};
    const auto t0 = Clock::now();
    std::thread a([&] { running.fetch_add(1); });
    std::thread b([&] { running.fetch_add(1); });
    while (running.load() < 2) std::this_thread::yield();
    a.join();
    b.join();
    record(state, us, t0);
  }
  report(state, us);
}

// A simulated box served on a pty, or null (and the benchmark skipped) when
// none could be opened.
std::unique_ptr<tavrin::sim::PtyBox> serve_box(benchmark::State& state) {
  auto pty = tavrin::sim::PtyBox::open(std::make_shared<tavrin::sim::Box>());
  if (!pty) {
    state.SkipWithError(pty.error().message().c_str());
    return nullptr;
  }
  return std::move(*pty);
}

void BM_OpenHandshake(benchmark::State& state) {
  const auto pty = serve_box(state);
  if (!pty) return;
  const std::string path = pty->slave_path();
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto transport = tavrin::SerialTransport::open(path);
    if (!transport) {
      state.SkipWithError(transport.error().message().c_str());
      break;
    }
    const auto device = tavrin::Device::from_transport(std::move(*transport));
    auto version = device.handshake();
    record(state, us, t0);
    if (!version) {
      state.SkipWithError(version.error().message().c_str());
      break;
    }
  }
  report(state, us);
}

void BM_IdentityLookup(benchmark::State& state) {
  const auto pty = serve_box(state);
  if (!pty) return;
  const std::string path = pty->slave_path();
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(tavrin::box_serial_at(path));
    record(state, us, t0);
  }
  report(state, us);
}

void BM_OpenSession(benchmark::State& state) {
  const auto pty = serve_box(state);
  if (!pty) return;
  const std::string path = pty->slave_path();
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto device = tavrin::Device::open(path);
    record(state, us, t0);
    if (!device) {
      state.SkipWithError(device.error().message().c_str());
      break;
    }
  }
  report(state, us);
}

BENCHMARK(BM_RawPtyEcho3)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreadStartup)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenHandshake)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdentityLookup)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSession)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
