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
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/link.h"
#include "sim/box.h"
#include "sim/pty_box.h"
#include "transport/serial_transport.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Pty {
  int master = -1;
  std::string slave_path;

  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      throw std::runtime_error("pty");
    }
    slave_path = ptsname(master);
  }
  ~Pty() { close(master); }
};

// Reads what is there on `fd`, waiting up to 50 ms; 0 when nothing came.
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

void BM_RawPtyEcho(benchmark::State& state) {
  Pty pty;
  const int slave = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    std::uint8_t buf[256];
    while (!stop) {
      const ssize_t n = read_some(pty.master, buf, sizeof buf);
      if (n > 0) write_all_fd(pty.master, buf, static_cast<std::size_t>(n));
    }
  });
  std::vector<double> us;
  const std::uint8_t msg[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    write_all_fd(slave, msg, sizeof msg);
    std::uint8_t back[8];
    std::size_t got = 0;
    while (got < sizeof back) {
      const ssize_t n = read_some(slave, back + got, sizeof back - got);
      if (n < 0) break;
      got += static_cast<std::size_t>(n);
    }
    const std::chrono::duration<double> d = Clock::now() - t0;
    state.SetIterationTime(d.count());
    us.push_back(d.count() * 1e6);
  }
  stop = true;
  echo.join();
  close(slave);
  report(state, us);
}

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
      const std::chrono::duration<double> d = Clock::now() - t0;
      if (!r) {
        state.SkipWithError(r.error().message().c_str());
        break;
      }
      state.SetIterationTime(d.count());
      us.push_back(d.count() * 1e6);
    }
  }
  report(state, us);
}

BENCHMARK(BM_RawPtyEcho)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkQuery)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
