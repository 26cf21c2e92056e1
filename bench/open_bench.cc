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
//   PortScan:      one scan of the box ports (find_tavrin): the identity
//                  step of Device::open, whose cost is libudev's and grows
//                  with the number of ttys the machine has.
//   OpenSession:   Device::open as a whole: OpenHandshake + PortScan.
// Releasing a session is never timed.
//
// Each reports median and p99 in microseconds as counters.
// Target: OpenHandshake's median within 2 x (RawPtyEcho3 + ThreadStartup).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "device/device.h"
#include "sim/box.h"
#include "sim/pty_box.h"
#include "transport/port_scan.h"
#include "transport/serial_transport.h"

namespace {

using Clock = std::chrono::steady_clock;

ssize_t read_some(int fd, std::uint8_t* buf, std::size_t n) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 50) <= 0) return 0;
  return read(fd, buf, n);
}

void write_all_fd(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void record(benchmark::State& state, std::vector<double>& us, Clock::time_point t0) {
  const std::chrono::duration<double> d = Clock::now() - t0;
  state.SetIterationTime(d.count());
  us.push_back(d.count() * 1e6);
}

void BM_RawPtyEcho3(benchmark::State& state) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("pty");
    return;
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    std::uint8_t buf[256];
    while (!stop) {
      const ssize_t n = read_some(master, buf, sizeof buf);
      if (n > 0) write_all_fd(master, buf, static_cast<std::size_t>(n));
    }
  });
  std::vector<double> us;
  const std::uint8_t msg[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int trip = 0; trip < 3; ++trip) {
      write_all_fd(slave, msg, sizeof msg);
      std::uint8_t back[8];
      std::size_t got = 0;
      while (got < sizeof back) {
        const ssize_t n = read_some(slave, back + got, sizeof back - got);
        if (n < 0) break;
        got += static_cast<std::size_t>(n);
      }
    }
    record(state, us, t0);
  }
  stop = true;
  echo.join();
  close(slave);
  close(master);
  report(state, us);
}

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

void BM_OpenHandshake(benchmark::State& state) {
  auto pty = tavrin::sim::PtyBox::open(std::make_shared<tavrin::sim::Box>());
  if (!pty) {
    state.SkipWithError(pty.error().message().c_str());
    return;
  }
  const std::string path = (*pty)->slave_path();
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

void BM_PortScan(benchmark::State& state) {
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(tavrin::find_tavrin());
    record(state, us, t0);
  }
  report(state, us);
}

void BM_OpenSession(benchmark::State& state) {
  auto pty = tavrin::sim::PtyBox::open(std::make_shared<tavrin::sim::Box>());
  if (!pty) {
    state.SkipWithError(pty.error().message().c_str());
    return;
  }
  const std::string path = (*pty)->slave_path();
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
BENCHMARK(BM_PortScan)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSession)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
