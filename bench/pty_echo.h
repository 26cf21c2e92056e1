// A pty whose master echoes back, on a thread of its own, whatever is
// written to its raw slave, and the benchmark body that times raw round
// trips over it: the floor a round trip through the library is compared
// with. Only one thread (the benchmark's) calls round_trip.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "bench/latency_counters.h"

namespace tavrin::bench {

// Reads what is there on `fd`, waiting up to 50 ms; 0 when nothing came.
inline ssize_t read_some(int fd, std::uint8_t* buf, std::size_t n) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 50) <= 0) return 0;
  return read(fd, buf, n);
}

inline void write_all_fd(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

class PtyEcho {
 public:
  // A running echo, or null when no pty could be opened.
  static std::unique_ptr<PtyEcho> open() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return nullptr;
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
      close(master);
      return nullptr;
    }
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) {
      close(master);
      return nullptr;
    }
    return std::unique_ptr<PtyEcho>(new PtyEcho(master, slave));
  }

  PtyEcho(const PtyEcho&) = delete;
  PtyEcho& operator=(const PtyEcho&) = delete;

  ~PtyEcho() {
    stop_ = true;
    echo_.join();
    close(slave_);
    close(master_);
  }

  // Writes `msg` to the slave and reads as many bytes back.
  template <std::size_t N>
  void round_trip(const std::uint8_t (&msg)[N]) {
    write_all_fd(slave_, msg, N);
    std::uint8_t back[N];
    std::size_t got = 0;
    while (got < N) {
      const ssize_t r = read_some(slave_, back + got, N - got);
      if (r < 0) break;
      got += static_cast<std::size_t>(r);
    }
  }

 private:
  PtyEcho(int master, int slave) : master_(master), slave_(slave) {
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    echo_ = std::thread([this] { echo(); });
  }

  void echo() {
    std::uint8_t buf[256];
    while (!stop_) {
      const ssize_t n = read_some(master_, buf, sizeof buf);
      if (n > 0) write_all_fd(master_, buf, static_cast<std::size_t>(n));
    }
  }

  const int master_;
  const int slave_;
  std::atomic<bool> stop_{false};
  std::thread echo_;
};

// Times `trips` raw round trips of 8 bytes per iteration, reporting
// median and p99; skips the benchmark when no pty can be opened.
inline void measure_raw_echo(benchmark::State& state, int trips) {
  const auto echo = PtyEcho::open();
  if (!echo) {
    state.SkipWithError("pty");
    return;
  }
  std::vector<double> us;
  const std::uint8_t msg[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int trip = 0; trip < trips; ++trip) echo->round_trip(msg);
    record(state, us, t0);
  }
  report(state, us);
}

}  // namespace tavrin::bench
