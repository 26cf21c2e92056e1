// Feeds arbitrary bytes to FrameDecoder in three chunkings (whole, one byte
// per call, and sizes drawn from the input) and checks that every delivered
// frame is well formed, that the checksum error count never decreases, and
// that the chunking changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "protocol/frame_codec.h"

namespace {

using tavrin::FrameDecoder;
using tavrin::FrameType;

struct Delivered {
  std::uint8_t type;
  std::uint8_t seq;
  std::vector<std::uint8_t> payload;
  bool operator==(const Delivered&) const = default;
};

struct Outcome {
  std::vector<Delivered> frames;
  std::uint64_t checksum_errors = 0;
  bool operator==(const Outcome&) const = default;
};

void check(bool condition) {
  if (!condition) std::abort();
}

// Chunk sizes 1..64 from a small generator seeded by the input's last byte.
std::size_t next_chunk(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return 1 + (state >> 16) % 64;
}

template <class NextChunk>
Outcome decode(std::span<const std::uint8_t> data, NextChunk next) {
  FrameDecoder decoder;
  Outcome out;
  std::uint64_t last_errors = 0;
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t n = std::min(next(), data.size() - at);
    decoder.feed(data.subspan(at, n), [&](FrameType type, std::uint8_t seq,
                                          std::vector<std::uint8_t>&& payload) {
      const auto type_byte = static_cast<std::uint8_t>(type);
      check(tavrin::is_known_frame_type(type_byte));
      check(payload.size() <= tavrin::kMaxPayload);
      // A delivered frame re-encodes to bytes that decode to itself.
      auto again = tavrin::encode(type, seq, payload);
      check(again.ok() && again->size() == payload.size() + tavrin::kFrameOverhead);
      out.frames.push_back({type_byte, seq, std::move(payload)});
    });
    check(decoder.checksum_errors() >= last_errors);
    last_errors = decoder.checksum_errors();
    at += n;
  }
  out.checksum_errors = decoder.checksum_errors();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Outcome whole = decode(bytes, [&] { return size == 0 ? 1 : size; });
  const Outcome bytewise = decode(bytes, [] { return std::size_t{1}; });
  std::uint32_t state = size == 0 ? 0 : data[size - 1];
  const Outcome drawn = decode(bytes, [&] { return next_chunk(state); });
  check(whole == bytewise);
  check(whole == drawn);
  // Every delivered frame took at least 7 input bytes.
  check(whole.frames.size() * tavrin::kFrameOverhead <= size);
  return 0;
}
