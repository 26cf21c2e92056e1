// tavrind against the library called directly, side by side in one run:
// the round trip of a press (a method call on the service until its reply,
// against tavrin_device_press returning), and the delivery latency of a
// caught event (from the simulator's write until the record is read from
// the service's stream descriptor, against an input stream's recv).
//
// Two simulated boxes on ptys: the service (a child process, on a private
// dbus-daemon) holds one, a direct session the other. Samples alternate so
// both see the same load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/box.h"
#include "sim/pty_box.h"
#include "tavrin.h"

// Passed to posix_spawn so that both children inherit this process's environment.
extern char** environ;

namespace tavrin::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Samples per path in each benchmark's single iteration. The service and direct samples alternate,
// so each vector holds at most this many, and fewer if a call fails partway.
constexpr int kSamples = 2000;

// A child process whose first line of output is read back.
struct Child {
  pid_t pid = -1;
  std::string first_line;

  // Spawns argv[0] by its full path, with no PATH search, and its stdout on a pipe. Returns false
  // if the pipe or the spawn fails, or if no first line arrives.
  bool start(std::vector<std::string> argv) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child keeps only the write end, as its stdout.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int r = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Once the parent drops its copy of the write end, the read sees end of file when the child
    // closes stdout or exits, instead of waiting out the poll.
    close(out[1]);
    if (r != 0) {
      close(out[0]);
      return false;
    }
    char c;
    // Each byte may take up to 5 s. The newline is not kept. For dbus-daemon with
    // --print-address=1 the line is the bus address, and for tavrind open() uses it as the bus
    // name.
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') first_line += c;
    close(out[0]);
    return !first_line.empty();
  }

  // Stops and reaps the child; pid stays -1 when start was never called.
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Two independent simulated boxes, so that the service path and the direct path never share a pty
// or a box.
struct Rig {
  std::shared_ptr<sim::Box> served = std::make_shared<sim::Box>();
  std::shared_ptr<sim::Box> direct_box = std::make_shared<sim::Box>();
  std::unique_ptr<sim::PtyBox> served_pty;
  std::unique_ptr<sim::PtyBox> direct_pty;
  Child bus;
  Child service;
  sd_bus* client = nullptr;
  std::string name;
  std::string path;
  TavrinDevice* direct = nullptr;

  // This body runs before the members are destroyed. The client connection and the direct session
  // are therefore closed while tavrind, the bus and both ptys still exist. The members then go in
  // reverse order: service before bus, and ptys before their boxes.
  ~Rig() {
    sd_bus_flush_close_unref(client);
    tavrin_device_free(direct);
  }

  // The order matters: tavrind needs the served pty's slave path and the bus address. It stops at
  // the first failure, and the destructor cleans up whatever was started.
  bool open() {
    auto a = sim::PtyBox::open(served);
    auto b = sim::PtyBox::open(direct_box);
    if (!a || !b) return false;
    served_pty = std::move(*a);
    direct_pty = std::move(*b);
    if (!bus.start({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"})) {
      return false;
    }
    if (!service.start(
            {TAVRIND_PATH, "--port", served_pty->slave_path(), "--address", bus.first_line})) {
      return false;
    }
    name = service.first_line;
    // For example, the name "org.tavrin.Box.abc" gives the object path "/org/tavrin/Box/abc".
    path = "/org/tavrin/Box/" + name.substr(std::string("org.tavrin.Box.").size());
    // Bus-client mode makes sd_bus_start say Hello to the private daemon. Fd negotiation is
    // required to receive the 'h' reply of WatchInput.
    if (sd_bus_new(&client) < 0 || sd_bus_set_address(client, bus.first_line.c_str()) < 0 ||
        sd_bus_set_bus_client(client, 1) < 0 || sd_bus_negotiate_fds(client, 1) < 0 ||
        sd_bus_start(client) < 0) {
      return false;
    }
    return tavrin_device_open(direct_pty->slave_path().c_str(), &direct) == TAVRIN_OK;
  }

  bool call_press() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The reply is not kept; only success counts. Usage 4 under the key class matches the
    // tavrin_usage_key(4) used on the direct path.
    const int r = sd_bus_call_method(client, name.c_str(), path.c_str(), "org.tavrin.Box1", "Press",
                                     &error, nullptr, "yq", TAVRIN_CLASS_KEY, 4);
    sd_bus_error_free(&error);
    return r >= 0;
  }

  // The service's input stream of axis motion; -1 on failure.
  int watch_motion() {
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int fd = -1;
    if (sd_bus_call_method(client, name.c_str(), path.c_str(), "org.tavrin.Box1", "WatchInput",
                           &error, &reply, "a(yqyy)", 1, TAVRIN_CATCH_AXIS, 0xFFFF, 0, 0) >= 0 &&
        sd_bus_message_read(reply, "h", &fd) >= 0) {
      // The descriptor read from the reply belongs to the message and goes with
      // sd_bus_message_unref, so a close-on-exec duplicate at 3 or above is taken first.
      fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return fd;
  }
};

// Polls every 1 ms for up to 2 s, until the box lists a catch entry. Events are only emitted after
// both boxes have one.
bool has_catch_entries(const sim::Box& box) {
  const auto end = Clock::now() + 2s;
  while (box.catch_entries().empty()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Takes its vector by value, so the caller's order is untouched. The index is n*p/100 clamped to
// the end: for 2000 samples, p99 is element 1980.
double percentile(std::vector<double> v, std::size_t p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * p / 100)];
}

double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

void report(benchmark::State& state, const char* what, const std::vector<double>& service,
            const std::vector<double>& direct) {
  state.counters[std::string(what) + "_service_median_us"] = percentile(service, 50);
  state.counters[std::string(what) + "_service_p99_us"] = percentile(service, 99);
  state.counters[std::string(what) + "_direct_median_us"] = percentile(direct, 50);
  state.counters[std::string(what) + "_direct_p99_us"] = percentile(direct, 99);
  const double d = percentile(direct, 50);
  // Service median over direct median; it is 0 when the direct median is 0 or there are no
  // samples.
  state.counters["median_ratio"] = d > 0 ? percentile(service, 50) / d : 0;
}

void BM_PressRoundTrip(benchmark::State& state) {
  Rig rig;
  if (!rig.open()) {
    state.SkipWithError("no pty, dbus-daemon or tavrind");
    return;
  }
  const TavrinUsage key = tavrin_usage_key(4);
  std::vector<double> service, direct;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kSamples; ++i) {
      auto t0 = Clock::now();
      // The loop stops at the first failed call; the samples taken so far are still reported.
      if (!rig.call_press()) break;
      service.push_back(us_since(t0));
      t0 = Clock::now();
      if (tavrin_device_press(rig.direct, key) != TAVRIN_OK) break;
      direct.push_back(us_since(t0));
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  report(state, "press", service, direct);
}
BENCHMARK(BM_PressRoundTrip)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EventLatency(benchmark::State& state) {
  Rig rig;
  if (!rig.open()) {
    state.SkipWithError("no pty, dbus-daemon or tavrind");
    return;
  }
  const int fd = rig.watch_motion();
  TavrinCatchFilter axes = tavrin_catch_filter_watch_axes();
  TavrinInputStream* stream = nullptr;
  if (fd < 0 || tavrin_device_input_events(rig.direct, &axes, 1, &stream) != TAVRIN_OK ||
      !has_catch_entries(*rig.served) || !has_catch_entries(*rig.direct_box)) {
    state.SkipWithError("no stream");
    if (fd >= 0) close(fd);
    tavrin_input_stream_free(stream);
    return;
  }
  std::vector<double> service, direct;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kSamples; ++i) {
      // Motion values cycle through 1 to 8 (1 + i&7), and both boxes emit the same event.
      const CatchEvent step{0, 0, MotionEvent{static_cast<std::int16_t>(1 + (i & 7)), -1, 0, 0}};
      rig.served->emit(step);
      // Timing starts at the pty's own write, not at the emit call, so that queueing inside the
      // simulator is excluded.
      auto t0 = rig.served_pty->last_write();
      std::uint8_t record[64];
      pollfd p{fd, POLLIN, 0};
      // Waits up to 1 s for the record; its contents are not checked.
      if (poll(&p, 1, 1000) <= 0 || recv(fd, record, sizeof record, 0) <= 0) break;
      service.push_back(us_since(t0));
      rig.direct_box->emit(step);
      t0 = rig.direct_pty->last_write();
      TavrinInputEvent e;
      if (!tavrin_input_stream_recv_timeout(stream, 1000, &e)) break;
      direct.push_back(us_since(t0));
    }
    // The manual time covers the whole loop, both paths together.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  report(state, "event", service, direct);
  close(fd);
  // The stream is freed here, before ~Rig frees the direct session it came from.
  tavrin_input_stream_free(stream);
}
BENCHMARK(BM_EventLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin::bench

BENCHMARK_MAIN();
