// The frame layout, its checksum, the encoder and the incremental decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/frame_codec.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Frame {
  FrameType type;
  std::uint8_t seq;
  Bytes payload;
  bool operator==(const Frame&) const = default;
};

// A decoder with a sink that records every delivered frame.
struct Collector {
  FrameDecoder decoder;
  std::vector<Frame> frames;

  void feed(std::span<const std::uint8_t> bytes) {
    decoder.feed(bytes, [this](FrameType type, std::uint8_t seq, Bytes&& payload) {
      frames.push_back({type, seq, std::move(payload)});
    });
  }
};

Bytes frame_bytes(std::uint8_t type, std::uint8_t seq, const Bytes& payload) {
  auto r = encode_raw(type, seq, payload);
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : Bytes{};
}

Bytes frame_bytes(FrameType type, std::uint8_t seq, const Bytes& payload) {
  return frame_bytes(static_cast<std::uint8_t>(type), seq, payload);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes counting_payload(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

TEST(Crc16, CheckValueOverDigits) {
  constexpr std::string_view digits = "123456789";
  const Bytes bytes(digits.begin(), digits.end());
  EXPECT_EQ(crc16(bytes), 0x29B1);
}

TEST(Crc16, ContinuingEqualsOneShot) {
  const Bytes all = counting_payload(100);
  const std::span<const std::uint8_t> s(all);
  EXPECT_EQ(crc16_update(crc16(s.first(37)), s.subspan(37)), crc16(s));
}

// The checksum one bit at a time, as the algorithm is defined.
std::uint16_t bitwise_crc(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (b << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

TEST(Crc16, MatchesBitwiseDefinitionAtEveryLengthAndAlignment) {
  Bytes data(80);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>((i * 151 + 17) ^ (i >> 2));
  const std::span<const std::uint8_t> all(data);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t len = 0; len + offset <= data.size(); ++len) {
      SCOPED_TRACE(::testing::Message() << "offset " << offset << " length " << len);
      ASSERT_EQ(crc16(all.subspan(offset, len)), bitwise_crc(all.subspan(offset, len)));
    }
  }
}

TEST(FrameEncode, KnownFrames) {
  struct Case {
    const char* name;
    FrameType type;
    std::uint8_t seq;
    Bytes payload;
    Bytes wire;
  };
  const Case cases[] = {
      {"version query", FrameType::Query, 1, {0x00},
       {0xA5, 0x05, 0x01, 0x01, 0x00, 0x00, 0xDF, 0x73}},
      {"empty motion", FrameType::Motion, 0, {}, {0xA5, 0x01, 0x00, 0x00, 0x00, 0x74, 0xF2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = encode(c.type, c.seq, c.payload);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.wire);
  }
}

TEST(FrameEncode, LayoutOfALongPayload) {
  const Bytes payload = counting_payload(300);
  auto r = encode(FrameType::ClipAppend, 0x42, payload);
  ASSERT_TRUE(r.ok());
  const Bytes& w = *r;
  ASSERT_EQ(w.size(), 307u);
  EXPECT_EQ(w[0], 0xA5);
  EXPECT_EQ(w[1], 18);
  EXPECT_EQ(w[2], 0x42);
  EXPECT_EQ(w[3], 300 & 0xFF);  // length, low byte first
  EXPECT_EQ(w[4], 300 >> 8);
  EXPECT_EQ(Bytes(w.begin() + 5, w.end() - 2), payload);
  const std::uint16_t crc = crc16(std::span<const std::uint8_t>(w).subspan(1, w.size() - 3));
  EXPECT_EQ(w[w.size() - 2], crc & 0xFF);  // checksum, low byte first
  EXPECT_EQ(w[w.size() - 1], crc >> 8);
}

TEST(FrameEncode, PayloadLimitIs512) {
  auto largest = encode(FrameType::Update, 3, counting_payload(512));
  ASSERT_TRUE(largest.ok());
  EXPECT_EQ(largest->size(), 519u);

  auto too_long = encode(FrameType::Update, 3, counting_payload(513));
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error().kind(), ErrorKind::PayloadTooLong);
}

TEST(FrameDecode, EmptyPayloadFrame) {
  Collector c;
  c.feed(Bytes{0xA5, 0x01, 0x00, 0x00, 0x00, 0x74, 0xF2});
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0], (Frame{FrameType::Motion, 0, {}}));
  EXPECT_EQ(c.decoder.checksum_errors(), 0u);
  EXPECT_EQ(c.decoder.state(), FrameDecoder::State::Hunt);
}

TEST(FrameDecode, RoundTripsEveryKnownTypeAndSizeBoundaries) {
  for (int t = 0; t < 256; ++t) {
    if (!is_known_frame_type(static_cast<std::uint8_t>(t))) continue;
    for (std::size_t n : {0u, 1u, 255u, 256u, 511u, 512u}) {
      SCOPED_TRACE(::testing::Message() << "type " << t << " size " << n);
      const Bytes payload = counting_payload(n);
      Collector c;
      c.feed(frame_bytes(static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(t + n), payload));
      ASSERT_EQ(c.frames.size(), 1u);
      EXPECT_EQ(c.frames[0],
                (Frame{static_cast<FrameType>(t), static_cast<std::uint8_t>(t + n), payload}));
    }
  }
}

TEST(FrameDecode, ByteAtATimeEqualsWhole) {
  const Bytes wire = concat({frame_bytes(FrameType::Reply, 9, counting_payload(40)),
                             frame_bytes(FrameType::Log, 0, counting_payload(512)),
                             frame_bytes(FrameType::Reply, 10, {})});
  Collector whole;
  whole.feed(wire);
  Collector bytewise;
  for (std::uint8_t b : wire) bytewise.feed(std::span<const std::uint8_t>(&b, 1));
  ASSERT_EQ(whole.frames.size(), 3u);
  EXPECT_EQ(bytewise.frames, whole.frames);
}

TEST(FrameDecode, EverySplitPointGivesTheSameFrames) {
  const Bytes wire = concat({frame_bytes(FrameType::Reply, 1, counting_payload(20)),
                             frame_bytes(FrameType::CaughtUsage, 2, counting_payload(3))});
  for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
    SCOPED_TRACE(cut);
    Collector c;
    const std::span<const std::uint8_t> all(wire);
    c.feed(all.first(cut));
    c.feed(all.subspan(cut));
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_EQ(c.frames[0], (Frame{FrameType::Reply, 1, counting_payload(20)}));
    EXPECT_EQ(c.frames[1], (Frame{FrameType::CaughtUsage, 2, counting_payload(3)}));
  }
}

TEST(FrameDecode, BackToBackFramesInOrder) {
  Collector c;
  c.feed(concat({frame_bytes(FrameType::Reply, 1, {0x00}), frame_bytes(FrameType::Log, 2, {0x41}),
                 frame_bytes(FrameType::Reply, 3, {0x05})}));
  const std::vector<Frame> want = {{FrameType::Reply, 1, {0x00}},
                                   {FrameType::Log, 2, {0x41}},
                                   {FrameType::Reply, 3, {0x05}}};
  EXPECT_EQ(c.frames, want);
}

// A sink that only reads leaves the decoder its buffer for the next frame;
// one that takes it leaves the decoder to start a new one. Either way each
// frame arrives exactly, whatever the frame before it held.
TEST(FrameDecode, ReadingAndTakingSinksSeeEachFrameExactly) {
  const std::vector<Frame> sent = {{FrameType::Log, 1, counting_payload(512)},
                                   {FrameType::Reply, 2, {0x07, 0x08}},
                                   {FrameType::Reply, 3, {}},
                                   {FrameType::Reply, 4, counting_payload(30)}};
  Bytes wire;
  for (const Frame& f : sent) {
    const Bytes b = frame_bytes(f.type, f.seq, f.payload);
    wire.insert(wire.end(), b.begin(), b.end());
  }
  for (const bool take : {false, true}) {
    SCOPED_TRACE(take ? "taking sink" : "reading sink");
    FrameDecoder decoder;
    std::vector<Frame> got;
    decoder.feed(wire, [&](FrameType type, std::uint8_t seq, Bytes&& payload) {
      if (take) {
        got.push_back({type, seq, std::move(payload)});
      } else {
        got.push_back({type, seq, Bytes(payload.begin(), payload.end())});
      }
    });
    EXPECT_EQ(got, sent);
  }
}

TEST(FrameDecode, StartByteInsidePayloadIsData) {
  const Bytes payload = {0xA5, 0xA5, 0x06, 0xA5};
  Collector c;
  c.feed(frame_bytes(FrameType::Reply, 0xA5, payload));
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0], (Frame{FrameType::Reply, 0xA5, payload}));
}

TEST(FrameDecode, FlippedBitIsCountedAndTheNextFrameDelivered) {
  const Bytes good = frame_bytes(FrameType::Reply, 7, counting_payload(12));
  // Flip one bit in each position after the start byte in turn: header,
  // payload and checksum damage must all be caught.
  for (std::size_t pos = 1; pos < good.size(); ++pos) {
    if (pos == 3 || pos == 4) continue;  // a damaged length changes the frame's extent
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE(::testing::Message() << "byte " << pos << " bit " << bit);
      Bytes bad = good;
      bad[pos] ^= static_cast<std::uint8_t>(1u << bit);
      Collector c;
      c.feed(concat({bad, frame_bytes(FrameType::Log, 8, {0x61, 0x62})}));
      ASSERT_EQ(c.frames.size(), 1u);
      EXPECT_EQ(c.frames[0], (Frame{FrameType::Log, 8, {0x61, 0x62}}));
      EXPECT_EQ(c.decoder.checksum_errors(), 1u);
    }
  }
}

TEST(FrameDecode, ChecksumErrorsAccumulate) {
  Bytes bad = frame_bytes(FrameType::Reply, 1, {0x01, 0x02});
  bad.back() ^= 0x80;
  Collector c;
  c.feed(concat({bad, bad, bad}));
  EXPECT_TRUE(c.frames.empty());
  EXPECT_EQ(c.decoder.checksum_errors(), 3u);
}

TEST(FrameDecode, RejectedFrameIsNotSearchedAgain) {
  // A damaged frame whose payload holds a complete intact frame: the inner
  // frame is only payload and must not be delivered.
  const Bytes inner = frame_bytes(FrameType::Reply, 4, {0x00});
  Bytes outer = frame_bytes(FrameType::Log, 3, inner);
  outer.back() ^= 0x01;
  Collector c;
  c.feed(outer);
  EXPECT_TRUE(c.frames.empty());
  EXPECT_EQ(c.decoder.checksum_errors(), 1u);
}

TEST(FrameDecode, OverlongLengthAbandonsTheHeaderUncounted) {
  // Type byte 0xA5 in the abandoned header: the hunt must resume after the
  // length bytes, not at that type byte.
  const Bytes header = {0xA5, 0xA5, 0x05, 0x01, 0x02};  // length 0x0201 = 513
  const Bytes next = frame_bytes(FrameType::Reply, 6, {0x04, 0x10, 0x27, 0xE8, 0x03, 0x01});
  Collector c;
  c.feed(concat({header, next}));
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0], (Frame{FrameType::Reply, 6, {0x04, 0x10, 0x27, 0xE8, 0x03, 0x01}}));
  EXPECT_EQ(c.decoder.checksum_errors(), 0u);
}

TEST(FrameDecode, OverlongLengthReturnsToHunt) {
  Collector c;
  c.feed(Bytes{0xA5, 0x06, 0x01, 0x01, 0x02});
  EXPECT_EQ(c.decoder.state(), FrameDecoder::State::Hunt);
  c.feed(Bytes{0xA5, 0x06, 0x01, 0x00, 0x02});  // exactly 512: a payload follows
  EXPECT_EQ(c.decoder.state(), FrameDecoder::State::Payload);
}

TEST(FrameDecode, GarbageBeforeAFrameIsSkippedUncounted) {
  Bytes garbage;
  for (int i = 0; i < 256; ++i)
    if (i != 0xA5) garbage.push_back(static_cast<std::uint8_t>(i));
  Collector c;
  c.feed(concat({garbage, frame_bytes(FrameType::Reply, 2, {0x01, 0x05})}));
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0], (Frame{FrameType::Reply, 2, {0x01, 0x05}}));
  EXPECT_EQ(c.decoder.checksum_errors(), 0u);
}

TEST(FrameDecode, UnknownTypesAreDroppedUncounted) {
  for (std::uint8_t type : {0, 2, 13, 14, 16, 31, 255}) {
    SCOPED_TRACE(static_cast<int>(type));
    EXPECT_FALSE(is_known_frame_type(type));
    Collector c;
    c.feed(concat({frame_bytes(type, 1, {0x00, 0x01}), frame_bytes(FrameType::Reply, 2, {0x03})}));
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(c.frames[0], (Frame{FrameType::Reply, 2, {0x03}}));
    EXPECT_EQ(c.decoder.checksum_errors(), 0u);
  }
}

TEST(FrameDecode, KnownTypeSetIsExactlyTheFrameTypes) {
  int known = 0;
  for (int t = 0; t < 256; ++t) known += is_known_frame_type(static_cast<std::uint8_t>(t));
  EXPECT_EQ(known, 26);
  EXPECT_TRUE(is_known_frame_type(1));
  EXPECT_TRUE(is_known_frame_type(30));
}

TEST(FrameDecode, PartialFrameWaitsForTheRest) {
  const Bytes wire = frame_bytes(FrameType::Reply, 5, counting_payload(100));
  Collector c;
  c.feed(std::span<const std::uint8_t>(wire).first(wire.size() - 1));
  EXPECT_TRUE(c.frames.empty());
  EXPECT_EQ(c.decoder.state(), FrameDecoder::State::CrcHi);
  c.feed(std::span<const std::uint8_t>(wire).last(1));
  EXPECT_EQ(c.frames.size(), 1u);
}

}  // namespace
}  // namespace tavrin
