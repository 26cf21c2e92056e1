// Staging a 1 MiB firmware image into the simulated box on a pty paced like
// the real link (600 000 bytes per second, about 1 ms from host to box).
//
// The window protocol sends `window` chunks, then waits for one
// acknowledgement, so each window costs its time on the line plus one
// latency. With W wire bytes per window (window x 515: 504 image bytes and
// 11 bytes of header and checksum per chunk) and L x rate bytes the line
// could have carried during the latency, the best achievable image rate is
//
//   ceiling = W / (W + L x rate) x 504 / 515        (share of the line rate)
//
// Counters: image_share (achieved image bytes per second / 600 000),
// ceiling, of_ceiling (image_share / ceiling), window. Target: image_share
// at least 0.90, that is within 2% of the ceiling for the default window.
//
// Every window ends in a hand-off through two ptys' worth of wake-ups
// (the box's answer to the host's reader, the reader to the caller, the
// caller's next chunk to the box), each after the link sat idle for a
// window. raw_round_trip_after_window_idle_us is the median round trip of
// a bare pty echo after the same idle time, measured in the same run: the
// machine's floor under window_median_ms - window_ideal_ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "bench/latency_counters.h"
#include "bench/pty_echo.h"
#include "device/device.h"
#include "protocol/update_payload.h"
#include "sim/box.h"
#include "sim/line_pacer.h"
#include "sim/pty_box.h"
#include "transport/serial_transport.h"

namespace {

constexpr std::size_t kImageBytes = 1 << 20;
constexpr double kLatencySeconds = 0.001;
// One chunk frame on the wire: start, type, seq, length (2), op, target,
// sequence number (2), image bytes, checksum (2).
constexpr double kChunkWireBytes = 7 + tavrin::kChunkHeaderBytes + tavrin::kMaxChunkImageBytes;

double ceiling_share(std::uint32_t window) {
  const double window_bytes = window * kChunkWireBytes;
  const double latency_bytes = kLatencySeconds * tavrin::sim::kLineBytesPerSecond;
  return window_bytes / (window_bytes + latency_bytes) *
         (static_cast<double>(tavrin::kMaxChunkImageBytes) / kChunkWireBytes);
}

// The median round trip of a bare pty echo, each after `idle` with both
// ends asleep; 0 when no pty can be opened.
double raw_round_trip_after_idle_us(std::chrono::microseconds idle, int trips) {
  const auto echo = tavrin::bench::PtyEcho::open();
  if (!echo) return 0;
  const std::uint8_t ack[14] = {};
  std::vector<double> us;
  for (int i = 0; i < trips; ++i) {
    std::this_thread::sleep_for(idle);
    const auto t0 = std::chrono::steady_clock::now();
    echo->round_trip(ack);
    const auto took = std::chrono::steady_clock::now() - t0;
    us.push_back(std::chrono::duration<double, std::micro>(took).count());
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

void BM_StageOneMiBPaced(benchmark::State& state) {
  auto box = std::make_shared<tavrin::sim::Box>();
  // The window the box grants (0 lets the host pick 16).
  std::uint32_t window = 16;
  box->configure_firmware([&window](tavrin::sim::FirmwareConfig& c) {
    if (c.window != 0) window = c.window;
  });
  auto pty = tavrin::sim::PtyBox::open(box, tavrin::sim::PtyOptions{.pace = true});
  if (!pty) {
    state.SkipWithError(pty.error().message().c_str());
    return;
  }
  auto transport = tavrin::SerialTransport::open((*pty)->slave_path());
  if (!transport) {
    state.SkipWithError(transport.error().message().c_str());
    return;
  }
  std::vector<std::uint8_t> image(kImageBytes);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31);
  const auto device = tavrin::Device::from_transport(*transport);
  double seconds = 0;
  // Time between one acknowledged window and the next; and the rest: from
  // the start to the first acknowledgement (the probation check, the begin
  // step and the first window) plus from the last one to the end (the last
  // window and the finish step).
  std::vector<double> window_ms;
  double first_and_last_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    const auto progress = [&](const tavrin::UpdateProgress& p) {
      const auto now = std::chrono::steady_clock::now();
      const double ms = std::chrono::duration<double, std::milli>(now - last).count();
      if (last == start) {
        first_and_last_ms += ms;
      } else if (p.sent < p.total) {
        window_ms.push_back(ms);  // the last window may be short
      }
      last = now;
    };
    auto staged = device.stage_firmware(0, image, progress);
    const auto end = std::chrono::steady_clock::now();
    first_and_last_ms += std::chrono::duration<double, std::milli>(end - last).count();
    const std::chrono::duration<double> took = end - start;
    if (!staged) {
      state.SkipWithError(staged.error().message().c_str());
      return;
    }
    state.SetIterationTime(took.count());
    seconds += took.count();
  }
  const double rate = static_cast<double>(kImageBytes) * static_cast<double>(state.iterations()) /
                      seconds;
  const double share = rate / tavrin::sim::kLineBytesPerSecond;
  const double ceiling = ceiling_share(window);
  state.counters["image_share"] = share;
  state.counters["ceiling"] = ceiling;
  state.counters["of_ceiling"] = share / ceiling;
  state.counters["window"] = window;
  std::sort(window_ms.begin(), window_ms.end());
  if (!window_ms.empty()) {
    state.counters["window_ideal_ms"] =
        (window * kChunkWireBytes / tavrin::sim::kLineBytesPerSecond + kLatencySeconds) * 1e3;
    state.counters["window_median_ms"] = window_ms[window_ms.size() / 2];
    state.counters["window_p90_ms"] = window_ms[window_ms.size() * 9 / 10];
    state.counters["window_max_ms"] = window_ms.back();
    const auto idle = std::chrono::microseconds(
        static_cast<std::int64_t>(state.counters["window_ideal_ms"] * 1e3));
    state.counters["raw_round_trip_after_window_idle_us"] = raw_round_trip_after_idle_us(idle, 100);
  }
  state.counters["first_and_last_ms"] = first_and_last_ms / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(kImageBytes) * state.iterations());
}

BENCHMARK(BM_StageOneMiBPaced)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
