// The hotplug monitor seen through the real libudev with fake devices from
// umockdev (run it under umockdev-wrapper).
//
//   UeventToRecord: from the moment a box's tty event is sent (alternately
//                   its remove and its add) to the moment a thread waiting
//                   in the monitor's receive holds the record. Median and
//                   p99 in microseconds.
//   ScanBoxes:      one scan of the box ports (find_tavrin), what a program
//                   without the monitor would repeat to notice a change,
//                   measured in the same run; UeventToRecord reports its
//                   median as a ratio of this one (scan_ratio).
//   IdleWakeups:    a thread waiting in the monitor's receive while nothing
//                   changes for one second: its voluntary context switches
//                   over that second (idle_wakeups, the target is 0), and
//                   whether the monitor's descriptor polled readable.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/latency_counters.h"
#include "bench/thread_wakeups.h"
#include "device/box_monitor.h"
#include "transport/port_scan.h"

namespace {

using tavrin::bench::Clock;
using namespace std::chrono_literals;

constexpr char kTty[] = "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/tty/ttyACM0";
constexpr char kWaiterName[] = "monitor-waiter";

const char kBox[] =
    "P: /devices/pci0000:00/usb1/1-1\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
    "A: idVendor=1a86\nA: idProduct=55d3\nA: serial=SIM0001\n\n"
    "P: /devices/pci0000:00/usb1/1-1/1-1:1.0/tty/ttyACM0\nN: ttyACM0\nE: SUBSYSTEM=tty\n"
    "E: DEVNAME=/dev/ttyACM0\n";

UMockdevTestbed* testbed() {
  static UMockdevTestbed* tb = [] {
    UMockdevTestbed* t = umockdev_testbed_new();
    GError* error = nullptr;
    if (!umockdev_in_mock_environment() || !umockdev_testbed_add_from_string(t, kBox, &error)) {
      std::fprintf(stderr, "run under umockdev-wrapper\n");
      std::exit(77);
    }
    return t;
  }();
  return tb;
}

// A thread that waits in the monitor's receive and hands each record's
// arrival time to the benchmark.
class Waiter {
 public:
  explicit Waiter(tavrin::BoxMonitor& monitor)
      : monitor_(monitor), thread_([this] { run(); }) {}
  ~Waiter() {
    monitor_.close();
    thread_.join();
  }
  // The time the next record reached the waiting thread.
  Clock::time_point next() {
    std::unique_lock lock(mu_);
    while (!got_) cv_.wait(lock);
    got_ = false;
    return at_;
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), kWaiterName);
    for (;;) {
      auto r = monitor_.recv_until(tavrin::kNoDeadline);
      if (!r) return;
      const auto now = Clock::now();
      std::lock_guard lock(mu_);
      at_ = now;
      got_ = true;
      cv_.notify_one();
    }
  }

  tavrin::BoxMonitor& monitor_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool got_ = false;
  Clock::time_point at_;
  std::thread thread_;
};

double scan_median_us = 0;

void ScanBoxes(benchmark::State& state) {
  testbed();
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(tavrin::find_tavrin());
    tavrin::bench::record(state, us, t0);
  }
  tavrin::bench::report(state, us);
  if (!us.empty()) scan_median_us = us[us.size() / 2];
}

void UeventToRecord(benchmark::State& state) {
  UMockdevTestbed* tb = testbed();
  auto monitor = tavrin::BoxMonitor::open({});
  if (!monitor) {
    state.SkipWithError(monitor.error().message().c_str());
    return;
  }
  Waiter waiter(**monitor);
  std::vector<double> us;
  bool present = true;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    umockdev_testbed_uevent(tb, kTty, present ? "remove" : "add");
    present = !present;
    const auto at = waiter.next();
    const std::chrono::duration<double> d = at - t0;
    state.SetIterationTime(d.count());
    us.push_back(d.count() * 1e6);
  }
  // Leave the box present for the next benchmark.
  if (!present) umockdev_testbed_uevent(tb, kTty, "add");
  tavrin::bench::report(state, us);
  if (scan_median_us > 0) state.counters["scan_ratio"] = state.counters["median_us"] / scan_median_us;
}

void IdleWakeups(benchmark::State& state) {
  testbed();
  auto monitor = tavrin::BoxMonitor::open({});
  if (!monitor) {
    state.SkipWithError(monitor.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    Waiter waiter(**monitor);
    std::this_thread::sleep_for(100ms);  // it has settled in its wait
    const auto before = tavrin::bench::wakeups_of({kWaiterName});
    std::this_thread::sleep_for(1s);
    const auto after = tavrin::bench::wakeups_of({kWaiterName});
    pollfd p{(*monitor)->fd(), POLLIN, 0};
    state.counters["idle_wakeups"] = static_cast<double>(after - before);
    state.counters["fd_readable"] = ::poll(&p, 1, 0);
  }
}

}  // namespace

BENCHMARK(ScanBoxes)->UseManualTime()->Iterations(200);
BENCHMARK(UeventToRecord)->UseManualTime()->Iterations(400);
BENCHMARK(IdleWakeups)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
