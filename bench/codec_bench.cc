// Frame codec throughput. The serial line carries at most 600 000 bytes/s;
// the decoder should keep up with it by a wide margin (>= 600 MB/s) so that
// the reader thread never lags behind the line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "protocol/frame_codec.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

void BM_Encode(benchmark::State& state) {
  const Bytes payload(static_cast<std::size_t>(state.range(0)), 0x5A);
  std::uint8_t seq = 1;
  for (auto _ : state) {
    auto frame = encode(FrameType::ClipAppend, seq++, payload);
    benchmark::DoNotOptimize(frame);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(payload.size() + kFrameOverhead));
}
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Arg(6)->Arg(32)->Arg(128)->Arg(508)->Arg(512);

// About 8 MB of frames of random known types and sizes 0 to 512, with a
// short run of noise before roughly one frame in eight and a damaged
// checksum in roughly one frame in sixty-four.
Bytes mixed_stream() {
  static const FrameType kTypes[] = {FrameType::Reply, FrameType::Log, FrameType::CaughtUsage,
                                     FrameType::CaughtMotion, FrameType::CaughtTraffic,
                                     FrameType::UpdateStatus, FrameType::TransferReply};
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> size(0, kMaxPayload);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kTypes) - 1);
  Bytes stream;
  stream.reserve(8u << 20);
  Bytes payload;
  while (stream.size() < (8u << 20)) {
    if (byte(rng) < 32) {
      const int noise = 1 + byte(rng) % 16;
      for (int i = 0; i < noise; ++i) {
        auto b = static_cast<std::uint8_t>(byte(rng));
        stream.push_back(b == kFrameStart ? 0 : b);
      }
    }
    payload.resize(size(rng));
    for (auto& b : payload) b = static_cast<std::uint8_t>(byte(rng));
    auto frame = encode(kTypes[pick(rng)], static_cast<std::uint8_t>(byte(rng)), payload);
    if (byte(rng) < 4) frame->back() ^= 0x01;
    stream.insert(stream.end(), frame->begin(), frame->end());
  }
  return stream;
}

// Feeds the stream in chunks of range(0) bytes, as reads of the port would.
void BM_DecodeMixedStream(benchmark::State& state) {
  static const Bytes stream = mixed_stream();
  const auto chunk = static_cast<std::size_t>(state.range(0));
  std::uint64_t frames = 0;
  std::uint64_t errors = 0;
  for (auto _ : state) {
    FrameDecoder decoder;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      const std::size_t n = std::min(chunk, stream.size() - at);
      decoder.feed(std::span<const std::uint8_t>(stream.data() + at, n),
                   [&](FrameType, std::uint8_t, Bytes&& payload) {
                     benchmark::DoNotOptimize(payload.data());
                     ++frames;
                   });
    }
    errors = decoder.checksum_errors();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
  state.counters["frames_per_pass"] =
      static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["checksum_errors"] = static_cast<double>(errors);
  state.counters["times_line_rate"] = benchmark::Counter(
      static_cast<double>(stream.size()) / 600000.0,
      benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeMixedStream)->Arg(64)->Arg(4096)->Arg(1 << 23)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
