// Caught events from the simulated box on a pty to the caller's receive:
// how many per second reach 1, 8 and 32 subscriptions (and how many are
// dropped on the host), and the latency from the simulator's write to
// recv returning, beside the raw pty's one-way latency measured in the
// same run.
//
// The simulator writes caught-motion frames as fast as the pty takes them;
// the real link carries at most about 30 000 per second.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "bench/latency_counters.h"
#include "device/device.h"
#include "sim/box.h"
#include "sim/event_pump.h"
#include "sim/pty_box.h"

namespace tavrin::bench {
namespace {

using namespace std::chrono_literals;

constexpr auto kPumpFor = 500ms;
constexpr int kLatencySamples = 2000;

CatchEvent step(std::uint64_t i) {
  return CatchEvent{0, 0, MotionEvent{static_cast<std::int16_t>(1 + (i & 7)), -1, 0, 0}};
}

// A box on a pty and a session on its slave, or nothing (benchmark skipped).
struct Rig {
  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  std::unique_ptr<sim::PtyBox> pty;
  std::optional<Device> device;

  bool open() {
    auto p = sim::PtyBox::open(box);
    if (!p) return false;
    pty = std::move(*p);
    auto d = Device::open(pty->slave_path());
    if (!d) return false;
    device = std::move(*d);
    return true;
  }
};

void BM_CaughtMotionFanOut(benchmark::State& state) {
  const auto subs = static_cast<std::size_t>(state.range(0));
  Rig rig;
  if (!rig.open()) {
    state.SkipWithError("no pty or no session");
    return;
  }
  std::vector<EventStream> streams;
  for (std::size_t i = 0; i < subs; ++i) {
    const CatchFilter axes = CatchFilter::of_class(CatchClass::Axis);
    streams.push_back(*rig.device->catch_events(std::span(&axes, 1)));
  }
  double delivered = 0, sent = 0, seconds = 0, dropped = 0;
  for (auto _ : state) {
    std::vector<std::uint64_t> got(subs, 0);
    std::atomic<bool> pumping{true};
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < subs; ++i) {
      readers.emplace_back([&, i] {
        // Drain until the pump has stopped and the queue stays empty.
        for (;;) {
          if (streams[i].recv_timeout(50ms)) {
            ++got[i];
          } else if (!pumping) {
            return;
          }
        }
      });
    }
    const auto t0 = Clock::now();
    {
      sim::EventPump pump(rig.box, 0, step);
      std::this_thread::sleep_for(kPumpFor);
      pump.stop();
      sent += static_cast<double>(pump.sent());
    }
    const std::chrono::duration<double> pumped = Clock::now() - t0;
    pumping = false;
    for (auto& r : readers) r.join();
    state.SetIterationTime(pumped.count());
    seconds += pumped.count();
    for (std::uint64_t g : got) delivered += static_cast<double>(g);
  }
  for (const EventStream& s : streams) dropped += static_cast<double>(s.dropped());
  state.counters["sent_per_s"] = sent / seconds;
  state.counters["delivered_per_sub_per_s"] = delivered / static_cast<double>(subs) / seconds;
  state.counters["delivered_total_per_s"] = delivered / seconds;
  state.counters["host_drops"] = dropped;
}
BENCHMARK(BM_CaughtMotionFanOut)->Arg(1)->Arg(8)->Arg(32)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Raw one-way latency of a pty: a frame-sized write on the master until a
// thread blocked in poll() on the slave has read it.
void raw_pty_one_way(std::vector<double>& us, int samples) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
  const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  std::atomic<int> seen{0};
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> arrived_ns{0};
  std::thread reader([&] {
    std::uint8_t buf[64];
    std::size_t have = 0;
    while (!stop) {
      pollfd p{slave, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = read(slave, buf, sizeof buf);
      if (n <= 0) continue;
      have += static_cast<std::size_t>(n);
      if (have >= 19) {
        have -= 19;
        arrived_ns = Clock::now().time_since_epoch().count();
        seen.fetch_add(1);
      }
    }
  });
  const std::uint8_t frame[19] = {};
  for (int i = 0; i < samples; ++i) {
    const int before = seen.load();
    const auto t0 = Clock::now();
    if (write(master, frame, sizeof frame) != static_cast<ssize_t>(sizeof frame)) break;
    while (seen.load() == before) std::this_thread::yield();
    us.push_back(static_cast<double>(arrived_ns.load() - t0.time_since_epoch().count()) / 1e3);
  }
  stop = true;
  reader.join();
  close(slave);
  close(master);
}

void BM_CaughtMotionLatency(benchmark::State& state) {
  Rig rig;
  if (!rig.open()) {
    state.SkipWithError("no pty or no session");
    return;
  }
  const CatchFilter axes = CatchFilter::of_class(CatchClass::Axis);
  EventStream stream = *rig.device->catch_events(std::span(&axes, 1));
  std::vector<double> lib_us;
  std::vector<double> raw_us;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kLatencySamples; ++i) {
      const auto t0 = Clock::now();
      rig.box->emit(step(static_cast<std::uint64_t>(i)));
      if (!stream.recv_timeout(1s)) break;
      lib_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    raw_pty_one_way(raw_us, kLatencySamples);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(lib_us.begin(), lib_us.end());
  std::sort(raw_us.begin(), raw_us.end());
  const auto pct = [](const std::vector<double>& v, std::size_t p) {
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, v.size() * p / 100)];
  };
  state.counters["recv_median_us"] = pct(lib_us, 50);
  state.counters["recv_p99_us"] = pct(lib_us, 99);
  state.counters["raw_pty_median_us"] = pct(raw_us, 50);
  state.counters["raw_pty_p99_us"] = pct(raw_us, 99);
  state.counters["median_ratio"] = pct(raw_us, 50) > 0 ? pct(lib_us, 50) / pct(raw_us, 50) : 0;
  state.counters["host_drops"] = static_cast<double>(stream.dropped());
}
BENCHMARK(BM_CaughtMotionLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin::bench

BENCHMARK_MAIN();
