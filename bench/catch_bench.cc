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
#include "util/futex.h"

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

  // The box applies catch-table frames as it reads them; events it emits
  // before then are not caught.
  bool table_reached_box() const {
    const auto end = Clock::now() + 2s;
    while (box->catch_entries().empty()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

// Arguments: subscriptions, and the simulator's rate in events per second
// (0: as fast as the pty takes them).
void BM_CaughtMotionFanOut(benchmark::State& state) {
  const auto subs = static_cast<std::size_t>(state.range(0));
  const auto rate = static_cast<double>(state.range(1));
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
  if (!rig.table_reached_box()) {
    state.SkipWithError("the box never got its catch table");
    return;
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
      sim::EventPump pump(rig.box, rate, step);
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
BENCHMARK(BM_CaughtMotionFanOut)
    ->ArgNames({"subs", "rate"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({32, 0})
    ->Args({1, 30000})   // the real link's most
    ->Args({32, 30000})
    ->Args({1, 300000})  // ten times that
    ->Args({8, 300000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Raw one-way latency of a pty: a frame-sized write on the master until a
// thread blocked in poll() on the slave has read it.
class RawPty {
 public:
  RawPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return;
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    reader_ = std::thread([this] { read_frames(); });
  }
  ~RawPty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }

  // One sample in microseconds, or a negative value when the write failed.
  double one_way() {
    const std::uint8_t frame[kFrame] = {};
    const std::uint32_t before = seen_.load();
    const auto t0 = Clock::now();
    if (write(master_, frame, sizeof frame) != static_cast<ssize_t>(sizeof frame)) return -1;
    // Asleep, as a library caller is in recv: a spinning writer would take
    // a core from the reading thread and skew the sample.
    const Instant give_up = deadline_after(1s);
    while (seen_.load() == before) {
      if (SteadyClock::now() >= give_up) return -1;
      futex_wait_until(seen_, before, give_up);
    }
    return static_cast<double>(arrived_ns_.load() - t0.time_since_epoch().count()) / 1e3;
  }

 private:
  static constexpr std::size_t kFrame = 19;  // a caught-motion frame on the wire

  void read_frames() {
    std::uint8_t buf[64];
    std::size_t have = 0;
    while (!stop_) {
      pollfd p{slave_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = read(slave_, buf, sizeof buf);
      if (n <= 0) continue;
      have += static_cast<std::size_t>(n);
      if (have >= kFrame) {
        have -= kFrame;
        arrived_ns_ = Clock::now().time_since_epoch().count();
        seen_.fetch_add(1);
        futex_wake(seen_, 1);
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::atomic<std::uint32_t> seen_{0};
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> arrived_ns_{0};
  std::thread reader_;
};

void BM_CaughtMotionLatency(benchmark::State& state) {
  Rig rig;
  if (!rig.open()) {
    state.SkipWithError("no pty or no session");
    return;
  }
  const CatchFilter axes = CatchFilter::of_class(CatchClass::Axis);
  EventStream stream = *rig.device->catch_events(std::span(&axes, 1));
  if (!rig.table_reached_box()) {
    state.SkipWithError("the box never got its catch table");
    return;
  }
  RawPty raw;
  if (!raw.ok()) {
    state.SkipWithError("no pty for the raw measurement");
    return;
  }
  std::vector<double> lib_us;
  std::vector<double> raw_us;
  for (auto _ : state) {
    const auto start = Clock::now();
    // Library and raw samples alternate, so both see the same load.
    for (int i = 0; i < kLatencySamples; ++i) {
      rig.box->emit(step(static_cast<std::uint64_t>(i)));
      // Timed from the simulator's write of the frame, as the raw sample
      // is timed from its write: building the frame is the simulator's
      // cost, not the library's.
      const auto t0 = rig.pty->last_write();
      if (!stream.recv_timeout(1s)) break;
      lib_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      const double r = raw.one_way();
      if (r >= 0) raw_us.push_back(r);
    }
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
