// Caught events through the library against the same design written
// plainly by hand, in one process and one run.
//
// EventsAgainstHandWritten: both paths get the same bytes. A source thread
// writes caught-motion frames on a pty master at a fixed rate, once per
// 125 us tick as a USB serial bridge would (one event per tick below 8 000
// per second), each carrying the steady clock (ns) of its write in its
// four deltas; a receiving thread takes the decoded events and notes how
// long each took from the write.
//
//   hand: a reader thread reads the pty slave 1 024 bytes at a time, decodes
//         the frames (the library's frame decoder and caught-event decoder),
//         pushes each read's events into a 256-slot ring (oldest dropped
//         when full) under one mutex hold and signals one condition
//         variable; the receiver pops one event per timed wait.
//   lib:  Link::from_transport on a SerialTransport of the slave, a catch
//         subscription to every axis, EventStream::recv_until.
//
// Each rate runs `kRepetitions` times, the two paths alternating (which one
// goes first alternates too), so both see the same load. For each path the
// best of the repetitions is reported: median and p99 latency in
// microseconds, events missing (written minus received) and the reader
// thread's CPU time per million events written (ms), read from the
// thread's schedstat. The ratios are lib / hand: p50_ratio within 1.1 at
// every rate, lib_missing at most hand_missing at 300 000 per second and
// cpu_ratio at most 1 are the targets. On a busy machine the source keeps
// its ticks badly and every figure moves with it; read them beside
// bench_machine_bench.
//
// OneReadHand / OneReadLib: the user-space work of one read of 1, 13 or 53
// frames for each design (decode, queue, take the events one by one) on one
// thread, without the pty: the system calls of the two (poll, read, one
// wake-up) are the same, so this is where they differ.
//
// Run:  build/bench/bench_event_baseline_bench --benchmark_counters_tabular=true
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/event_stream.h"
#include "link/catch_delivery.h"
#include "link/caught_frames.h"
#include "link/frame_dispatch.h"
#include "link/link.h"
#include "link/reader.h"
#include "protocol/caught_event.h"
#include "protocol/frame_codec.h"
#include "transport/serial_transport.h"

namespace tavrin::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 5;
constexpr auto kRunFor = 1s;
// How long the receiver keeps waiting after the source stopped.
constexpr auto kDrainFor = 200ms;
constexpr std::size_t kReadSize = 1024;
constexpr std::size_t kRingSize = 256;
// Most frames the source writes at once when it has fallen behind.
constexpr std::size_t kMaxBurst = 256;
// A USB high-speed microframe.
constexpr std::chrono::microseconds kTick{125};

// Writes all of `out` on the non-blocking master, reading away what the
// host sends while the pty is full.
bool write_all(int master, const std::vector<std::uint8_t>& out, std::uint8_t (&sink)[256]) {
  std::size_t off = 0;
  while (off < out.size()) {
    const ssize_t w = write(master, out.data() + off, out.size() - off);
    if (w > 0) {
      off += static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EAGAIN) {
      pollfd p{master, POLLOUT, 0};
      poll(&p, 1, 10);
      while (read(master, sink, sizeof sink) > 0) {
      }
    } else {
      return false;
    }
  }
  return true;
}

std::int64_t now_ns() { return Clock::now().time_since_epoch().count(); }

// The write time travels in the four 16-bit deltas of a motion event; a
// subscription to every axis takes any motion, zero or not.
MotionEvent stamp_motion(std::int64_t ns) {
  const auto u = static_cast<std::uint64_t>(ns);
  return MotionEvent{static_cast<std::int16_t>(u & 0xFFFF), static_cast<std::int16_t>(u >> 16 & 0xFFFF),
                     static_cast<std::int16_t>(u >> 32 & 0xFFFF),
                     static_cast<std::int16_t>(u >> 48 & 0xFFFF)};
}

std::int64_t written_ns(const CatchEvent& e) {
  const MotionEvent* m = e.motion();
  if (!m) return 0;
  const auto part = [](std::int16_t v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
  return static_cast<std::int64_t>(part(m->x) | part(m->y) << 16 | part(m->wheel) << 32 |
                                   part(m->pan) << 48);
}

// --- the pty and the source ------------------------------------------------

struct Pty {
  int master = -1;
  std::string slave_path;

  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    slave_path = ptsname(master);
    // Raw from the start, so the source's bytes pass untouched whichever
    // side opens the slave; kept open so the master never sees a hang-up.
    holder_ = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (holder_ < 0) return;
    termios t{};
    tcgetattr(holder_, &t);
    cfmakeraw(&t);
    tcsetattr(holder_, TCSANOW, &t);
  }
  ~Pty() {
    if (holder_ >= 0) close(holder_);
    if (master >= 0) close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  bool ok() const { return holder_ >= 0; }

 private:
  int holder_ = -1;
};

// Writes caught-motion frames on the master at `rate` per second for
// `duration`. The frames go out once per tick, as a USB serial bridge hands
// the host its bytes once per 125 us microframe: every tick writes the
// events that fell due since the last (one per tick below 8 000 per
// second), so both paths see the same reads whenever the source keeps its
// time. A late wake-up writes everything due at once (at most kMaxBurst
// frames per write). Whatever the host writes (catch-table frames,
// keepalive) is read and thrown away.
std::uint64_t run_source(int master, double rate, Clock::duration duration) {
  prctl(PR_SET_TIMERSLACK, 1UL);
  const std::chrono::duration<double> tick = std::max<std::chrono::duration<double>>(
      std::chrono::duration<double>(1.0 / rate), kTick);
  std::vector<std::uint8_t> out;
  out.reserve(kMaxBurst * (kCaughtMotionSize + kFrameOverhead));
  FrameBuffer frame;
  std::uint8_t sink[256];
  std::uint64_t written = 0;
  std::uint64_t ticks = 0;  // ticks served so far
  const auto start = Clock::now();
  const auto end = start + duration;
  const auto tick_at = [&](std::uint64_t k) {
    return start + std::chrono::duration_cast<Clock::duration>(tick * static_cast<double>(k));
  };
  for (;;) {
    while (read(master, sink, sizeof sink) > 0) {
    }
    const auto next = tick_at(ticks);
    if (next >= end) break;
    const auto ns = next.time_since_epoch().count();
    const timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    // Every tick whose time has come, the one slept for included.
    const std::chrono::duration<double> since = Clock::now() - start;
    ticks = std::max(ticks + 1, static_cast<std::uint64_t>(since / tick) + 1);
    const auto due = static_cast<std::uint64_t>(static_cast<double>(ticks) * (tick.count() * rate) + 1e-9);
    while (written < due) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(due - written, kMaxBurst));
      out.clear();
      const std::int64_t stamp = now_ns();
      for (std::size_t i = 0; i < n; ++i) {
        const CatchEvent e{static_cast<std::uint32_t>(written + i), 0, stamp_motion(stamp)};
        const Bytes payload = encode_caught_event(e);
        const auto bytes = encode_into(frame, FrameType::CaughtMotion, 0, payload);
        out.insert(out.end(), bytes->begin(), bytes->end());
      }
      if (!write_all(master, out, sink)) return written;
      written += n;
    }
  }
  return written;
}

// --- a thread's CPU time -----------------------------------------------------

// Nanoseconds the thread has run, from its schedstat; 0 when unreadable.
std::uint64_t cpu_ns_of(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  std::uint64_t ns = 0;
  f >> ns;
  return ns;
}

pid_t tid_named(const std::string& name) {
  pid_t found = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string n;
    std::getline(comm, n);
    if (n == name) found = static_cast<pid_t>(std::stol(e->d_name));
  }
  closedir(dir);
  return found;
}

// --- the hand-written design ------------------------------------------------

class HandRing {
 public:
  // One lock for the whole batch, one signal after it.
  void push_batch(std::vector<CatchEvent>& batch) {
    if (batch.empty()) return;
    {
      std::lock_guard lock(mu_);
      for (CatchEvent& e : batch) {
        if (count_ == kRingSize) {
          head_ = (head_ + 1) % kRingSize;
          --count_;
          ++dropped_;
        }
        slots_[(head_ + count_) % kRingSize] = std::move(e);
        ++count_;
      }
    }
    cv_.notify_one();
    batch.clear();
  }

  std::optional<CatchEvent> try_pop() {
    std::lock_guard lock(mu_);
    if (count_ == 0) return std::nullopt;
    CatchEvent e = std::move(slots_[head_]);
    head_ = (head_ + 1) % kRingSize;
    --count_;
    return e;
  }

  std::optional<CatchEvent> pop_until(Clock::time_point deadline) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_until(lock, deadline, [&] { return count_ > 0; })) return std::nullopt;
    CatchEvent e = std::move(slots_[head_]);
    head_ = (head_ + 1) % kRingSize;
    --count_;
    return e;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::array<CatchEvent, kRingSize> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint64_t dropped_ = 0;
};

class HandReader {
 public:
  explicit HandReader(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    if (fd_ < 0 || stop_fd_ < 0) return;
    thread_ = std::thread([this] { loop(); });
    while (tid_.load() == 0) std::this_thread::yield();
  }
  ~HandReader() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      (void)!write(stop_fd_, &one, sizeof one);
      thread_.join();
    }
    if (stop_fd_ >= 0) close(stop_fd_);
    if (fd_ >= 0) close(fd_);
  }
  HandReader(const HandReader&) = delete;
  HandReader& operator=(const HandReader&) = delete;

  bool ok() const { return thread_.joinable(); }
  pid_t tid() const { return tid_.load(); }
  HandRing& ring() { return ring_; }

 private:
  void loop() {
    pthread_setname_np(pthread_self(), "hand-reader");
    tid_ = gettid();
    FrameDecoder decoder;
    std::array<std::uint8_t, kReadSize> buf;
    std::vector<CatchEvent> batch;
    batch.reserve(kReadSize / (kCaughtMotionSize + kFrameOverhead) + 1);
    for (;;) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      if (poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      const ssize_t n = read(fd_, buf.data(), buf.size());
      if (n <= 0) continue;
      decoder.feed(std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)),
                   [&](FrameType type, std::uint8_t, Bytes&& payload) {
                     if (auto e = decode_caught_event(type, payload)) batch.push_back(std::move(*e));
                   });
      ring_.push_batch(batch);
    }
  }

  int fd_ = -1;
  int stop_fd_ = -1;
  std::atomic<pid_t> tid_{0};
  HandRing ring_;
  std::thread thread_;
};

// --- one run ----------------------------------------------------------------

struct RunResult {
  double median_us = 0;
  double p99_us = 0;
  std::uint64_t written = 0;
  std::uint64_t missing = 0;
  double reader_ms_per_million = 0;
};

using Receive = std::function<std::optional<CatchEvent>(Clock::time_point)>;

// Runs the source at `rate` while this thread receives; the reader whose CPU
// time is counted is `reader_tid`.
RunResult run_once(int master, double rate, pid_t reader_tid, const Receive& receive) {
  std::vector<std::int64_t> latency_ns;
  latency_ns.reserve(static_cast<std::size_t>(rate * 1.2) + 1024);
  std::atomic<std::uint64_t> written{0};
  std::atomic<bool> done{false};
  const std::uint64_t cpu_before = cpu_ns_of(reader_tid);
  std::thread source([&] {
    written = run_source(master, rate, kRunFor);
    done = true;
  });
  const auto give_up = Clock::now() + kRunFor + kDrainFor;
  for (;;) {
    auto e = receive(done ? Clock::now() + kDrainFor : give_up);
    if (!e) {
      if (done) break;
      continue;
    }
    latency_ns.push_back(now_ns() - written_ns(*e));
  }
  source.join();
  const std::uint64_t cpu_after = cpu_ns_of(reader_tid);
  RunResult r;
  r.written = written;
  r.missing = r.written > latency_ns.size() ? r.written - latency_ns.size() : 0;
  if (!latency_ns.empty()) {
    std::sort(latency_ns.begin(), latency_ns.end());
    r.median_us = static_cast<double>(latency_ns[latency_ns.size() / 2]) / 1e3;
    r.p99_us = static_cast<double>(
                   latency_ns[std::min(latency_ns.size() - 1, latency_ns.size() * 99 / 100)]) /
               1e3;
  }
  if (r.written > 0) {
    r.reader_ms_per_million =
        static_cast<double>(cpu_after - cpu_before) / static_cast<double>(r.written);
  }
  return r;
}

struct Best {
  RunResult r{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), 0,
              std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<double>::max()};
  void take(const RunResult& x) {
    r.median_us = std::min(r.median_us, x.median_us);
    r.p99_us = std::min(r.p99_us, x.p99_us);
    r.written = std::max(r.written, x.written);
    r.missing = std::min(r.missing, x.missing);
    r.reader_ms_per_million = std::min(r.reader_ms_per_million, x.reader_ms_per_million);
  }
};

RunResult run_hand(double rate) {
  Pty pty;
  if (!pty.ok()) return {};
  HandReader reader(pty.slave_path);
  if (!reader.ok()) return {};
  return run_once(pty.master, rate, reader.tid(),
                  [&](Clock::time_point deadline) { return reader.ring().pop_until(deadline); });
}

RunResult run_lib(double rate) {
  Pty pty;
  if (!pty.ok()) return {};
  auto transport = SerialTransport::open(pty.slave_path);
  if (!transport) return {};
  const Link link = Link::from_transport(*transport);
  const CatchFilter axes = CatchFilter::of_class(CatchClass::Axis);
  auto sub = link.catch_subscribe(collapse(std::span(&axes, 1)));
  if (!sub) return {};
  EventStream stream(link, std::move(*sub));
  // The reader names itself once it runs.
  pid_t tid = 0;
  for (int tries = 0; tid == 0 && tries < 1000; ++tries) {
    tid = tid_named(kReaderThreadName);
    if (tid == 0) std::this_thread::sleep_for(1ms);
  }
  return run_once(pty.master, rate, tid, [&](Clock::time_point deadline) {
    return stream.recv_until(deadline).take();
  });
}

// Argument: events per second.
void BM_EventsAgainstHandWritten(benchmark::State& state) {
  const auto rate = static_cast<double>(state.range(0));
  Best hand;
  Best lib;
  for (auto _ : state) {
    for (int rep = 0; rep < kRepetitions; ++rep) {
      if (rep % 2 == 0) {
        lib.take(run_lib(rate));
        hand.take(run_hand(rate));
      } else {
        hand.take(run_hand(rate));
        lib.take(run_lib(rate));
      }
    }
  }
  if (hand.r.written == 0 || lib.r.written == 0) {
    state.SkipWithError("no pty, no session or nothing written");
    return;
  }
  state.counters["hand_p50_us"] = hand.r.median_us;
  state.counters["lib_p50_us"] = lib.r.median_us;
  state.counters["p50_ratio"] = lib.r.median_us / hand.r.median_us;
  state.counters["hand_p99_us"] = hand.r.p99_us;
  state.counters["lib_p99_us"] = lib.r.p99_us;
  state.counters["hand_missing"] = static_cast<double>(hand.r.missing);
  state.counters["lib_missing"] = static_cast<double>(lib.r.missing);
  state.counters["written"] = static_cast<double>(std::min(hand.r.written, lib.r.written));
  state.counters["hand_cpu_ms_perM"] = hand.r.reader_ms_per_million;
  state.counters["lib_cpu_ms_perM"] = lib.r.reader_ms_per_million;
  state.counters["cpu_ratio"] = lib.r.reader_ms_per_million / hand.r.reader_ms_per_million;
}
BENCHMARK(BM_EventsAgainstHandWritten)
    ->ArgName("rate")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// --- the work of one read, without the pty ----------------------------------

// The bytes of `n` caught-motion frames, as one read would return them.
std::vector<std::uint8_t> frames_of_one_read(std::size_t n) {
  std::vector<std::uint8_t> out;
  FrameBuffer frame;
  for (std::size_t i = 0; i < n; ++i) {
    const CatchEvent e{static_cast<std::uint32_t>(i), 0, stamp_motion(now_ns())};
    const Bytes payload = encode_caught_event(e);
    const auto bytes = encode_into(frame, FrameType::CaughtMotion, 0, payload);
    out.insert(out.end(), bytes->begin(), bytes->end());
  }
  return out;
}

// Argument: frames per read. The reader's user-space work for one read
// (decode, deliver, wake nobody) and the receiver's for taking the events
// one by one, on one thread: what each design costs apart from the system
// calls, which are the same for both (poll, read, one wake-up).
void BM_OneReadHand(benchmark::State& state) {
  const auto bytes = frames_of_one_read(static_cast<std::size_t>(state.range(0)));
  FrameDecoder decoder;
  HandRing ring;
  std::vector<CatchEvent> batch;
  batch.reserve(64);
  std::uint64_t got = 0;
  for (auto _ : state) {
    decoder.feed(bytes, [&](FrameType type, std::uint8_t, Bytes&& payload) {
      if (auto e = decode_caught_event(type, payload)) batch.push_back(std::move(*e));
    });
    ring.push_batch(batch);
    while (auto e = ring.try_pop()) got += static_cast<std::uint64_t>(e->stamp != 0xFFFFFFFF);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(got));
}

void BM_OneReadLib(benchmark::State& state) {
  const auto bytes = frames_of_one_read(static_cast<std::size_t>(state.range(0)));
  auto registry = std::make_shared<CatchRegistry>();
  auto queue = std::make_shared<CatchQueue>(kCatchQueueCapacity);
  const CatchFilter axes = CatchFilter::of_class(CatchClass::Axis);
  registry->reg.add(CatchSub{1, collapse(std::span(&axes, 1)), queue, std::make_shared<DroppedCounter>(0)});
  auto caught = std::make_shared<CaughtFrames>();
  caught->set([registry](FrameType type, const Bytes& payload) { deliver_event(*registry, type, payload); });
  auto dispatch = std::make_shared<FrameDispatch>();
  CaughtFrames::install(*dispatch, caught);
  ReaderCtx ctx{nullptr, std::make_shared<Counters>(), dispatch, nullptr, {},
                [registry] { deliver_batch(*registry); }};
  FrameDecoder decoder;
  std::uint64_t got = 0;
  for (auto _ : state) {
    decoder.feed(bytes, [&](FrameType type, std::uint8_t seq, Bytes&& payload) {
      route_frame(ctx, type, seq, std::move(payload));
    });
    ctx.after_frames();
    while (auto e = queue->try_pop()) got += static_cast<std::uint64_t>(e->stamp != 0xFFFFFFFF);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(got));
}
BENCHMARK(BM_OneReadHand)->ArgName("frames")->Arg(1)->Arg(13)->Arg(53);
BENCHMARK(BM_OneReadLib)->ArgName("frames")->Arg(1)->Arg(13)->Arg(53);

}  // namespace
}  // namespace tavrin::bench

BENCHMARK_MAIN();
