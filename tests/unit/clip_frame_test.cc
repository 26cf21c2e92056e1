// Clip frames and builders: the entry encodings, byte lengths that match
// them, the append-time frame checks with their messages, the cutting of
// a builder into append payloads, and the C frame and builder exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capi/clip_handles.h"
#include "protocol/clip_encoding.h"
#include "support/last_error.h"
#include "tavrin.h"

namespace tavrin {
namespace {

using testing::last_error;

// Starts from an empty buffer, so the returned bytes are exactly what encode_clip_entry writes for
// this one entry. The encoding cases compare that buffer whole.
Bytes encode(const ClipEntry& entry) {
  Bytes out;
  encode_clip_entry(entry, out);
  return out;
}

// Only the request type and wLength vary. The rows below lay the five fields out in order, with
// the 16-bit ones little-endian, so setup(0x80, 4) becomes 80 09 00 02 01 00 04 00. Bit 0x80 of
// the request type marks an IN request, which decides how many data bytes a transfer must carry.
SetupPacket setup(std::uint8_t request_type, std::uint16_t length) {
  return SetupPacket{request_type, 0x09, 0x0200, 0x0001, length};
}

// A frame with one raw report whose data makes the frame `total` bytes
// long (1 flags + 1 count + 4 head + data).
ClipFrame frame_of_len(std::size_t total) {
  ClipFrame f;
  // total must be at least 6, the size of the frame with no data; frame_of_len(512) carries 506
  // data bytes.
  f.raw(1, Direction::Positive, Bytes(total - 6, 0xAB));
  // Checks the six-byte overhead in place, so a change to the raw encoding shows up here rather
  // than as a wrong size in a later test.
  EXPECT_EQ(f.byte_len(), total);
  return f;
}

// One row of the encoding table: name becomes the test's suffix, entry is a frame or a gap, and
// wire holds the exact bytes expected.
struct EncodingCase {
  std::string name;
  ClipEntry entry;
  Bytes wire;
};

class ClipEncoding : public ::testing::TestWithParam<EncodingCase> {};

// Checking entry_byte_len against the real encoding keeps the size used for chunking in step with
// what encode_clip_entry writes.
TEST_P(ClipEncoding, EncodesByteForByteAndByteLenAgrees) {
  const EncodingCase& c = GetParam();
  const Bytes wire = encode(c.entry);
  EXPECT_EQ(wire, c.wire);
  EXPECT_EQ(entry_byte_len(c.entry), wire.size());
}

// Runs the filler on a default frame and returns it, so a frame can be built inline in a Values
// list. The auto parameter makes this a template that takes any callable.
ClipFrame with(auto&& fill) {
  ClipFrame f;
  fill(f);
  return f;
}

// Read from the rows: a frame opens with a flags byte naming its sections (0x01 motion, 0x02
// wheel, 0x04 edges, 0x08 pan, 0x10 raw, 0x20 transfer). The body then runs motion, wheel, pan,
// edges, raw, transfer, whatever order the setters ran in. An empty frame still encodes as a zero
// motion, so its first byte differs from the 0x00 tag of a gap. A gap is that tag followed by a
// 16-bit count.
INSTANTIATE_TEST_SUITE_P(
    Entries, ClipEncoding,
    ::testing::Values(
        EncodingCase{"empty_frame_is_a_zero_motion", ClipFrame{}, {0x01, 0, 0, 0, 0}},
        EncodingCase{"press_only",
                     with([](ClipFrame& f) { f.edge(Usage::button(1), Action::Press); }),
                     {0x04, 0x01, 0x00, 0x01, 0x00, 0x01}},
        EncodingCase{"wheel_before_pan_no_motion",
                     with([](ClipFrame& f) {
                       // Wheel 1 and pan -1 appear as 01 00 and FF FF under flags 0x0A. No motion
                       // section is written for an unset motion once another section is present.
                       f.set_wheel(1);
                       f.set_pan(-1);
                     }),
                     {0x0A, 0x01, 0x00, 0xFF, 0xFF}},
        EncodingCase{"in_transfer_alone_has_no_motion",
                     with([](ClipFrame& f) { f.transfer(0x02, setup(0x80, 4), {}); }),
                     {0x20, 0x01, 0x02, 0x80, 0x09, 0x00, 0x02, 0x01, 0x00, 0x04, 0x00}},
        EncodingCase{"gap", ClipGap{10}, {0x00, 0x0A, 0x00}},
        EncodingCase{"raw_endpoint_keeps_low_four_bits",
                     with([](ClipFrame& f) { f.raw(0x13, Direction::Negative, Bytes{7, 8}); }),
                     {0x10, 0x01, 0x03, 0x02, 0x02, 0x00, 7, 8}},
        EncodingCase{"every_section_in_fixed_order",
                     with([](ClipFrame& f) {
                       // A transfer is endpoint, eight setup bytes, then data, with no length
                       // field of its own. The single byte 0x55 follows because wLength is 1, and
                       // an IN request with wLength 4 carries none.
                       f.transfer(1, setup(0x21, 1), Bytes{0x55});
                       // Each raw report is endpoint, direction byte (1 Positive, 2 Negative in
                       // these rows), 16-bit data length, then data. Endpoint 0x13 is written as
                       // 0x03, since only its low four bits are kept.
                       f.raw(2, Direction::Positive, Bytes{0x66});
                       // Each edge is four bytes: a class byte (0 button, 2 media here), the
                       // 16-bit usage id, then the action (1 Press, 2 ForceRelease).
                       f.edge(Usage::media(0x00E9), Action::ForceRelease);
                       f.set_pan(3);
                       f.set_wheel(2);
                       // Set last but encoded first: dx -1 and dy 5 become FF FF 05 00, straight
                       // after flags 0x3F.
                       f.set_motion(-1, 5);
                     }),
                     {0x3F, 0xFF, 0xFF, 0x05, 0x00,       // flags, motion
                      0x02, 0x00, 0x03, 0x00,             // wheel, pan
                      0x01, 0x02, 0xE9, 0x00, 0x02,       // edges
                      0x01, 0x02, 0x01, 0x01, 0x00, 0x66, // raw reports
                      0x01, 0x01, 0x21, 0x09, 0x00, 0x02, 0x01, 0x00, 0x01, 0x00, 0x55}}),
    [](const auto& info) { return info.param.name; });

TEST(ClipFrame, MotionWheelAndPanAreReplacedIndependently) {
  // The second set_motion replaces both axes without touching the wheel. clear then makes the
  // frame equal to a default-constructed one.
  ClipFrame f;
  f.set_wheel(2);
  f.set_motion(3, 4);
  f.set_motion(5, 6);
  EXPECT_EQ(f.wheel(), 2);
  EXPECT_EQ(f.dx(), 5);
  EXPECT_EQ(f.dy(), 6);
  f.clear();
  EXPECT_EQ(f, ClipFrame{});
}

TEST(ClipBuilder, HelpersAppendFramesEvenForZeroAndSkipZeroGaps) {
  // gap(0) adds no entry, while the three zero helpers each add a frame. The expected 18 bytes
  // mean each of those frames encodes at 5 bytes, the empty zero-motion size, plus 3 for the gap.
  ClipBuilder b;
  b.gap(0);
  EXPECT_TRUE(b.entries().empty());
  b.move_by(0, 0);
  b.wheel(0);
  b.pan(0);
  b.gap(7);
  ASSERT_EQ(b.entries().size(), 4u);
  EXPECT_EQ(b.byte_len(), 5u * 3 + 3);
}

struct RefusalCase {
  std::string name;
  ClipFrame frame;
  ErrorKind kind;
  std::string message;
};

class ClipFrameRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ClipFrameRefusal, AppendRefusesWithItsMessage) {
  const RefusalCase& c = GetParam();
  // validate_clip_frame is the append-time check. Both the error kind and the exact message text
  // are pinned, so rewording a message fails this test.
  const Status s = validate_clip_frame(c.frame);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind(), c.kind);
  EXPECT_EQ(s.error().message(), c.message);
}

// Limits read from the rows: at most 8 edges and 8 raw reports, and a raw direction of Positive or
// Negative only (With gets its own kind). Transfer data must match wLength for OUT and be empty
// for IN, and a frame may encode to at most 512 bytes.
INSTANTIATE_TEST_SUITE_P(
    Limits, ClipFrameRefusal,
    ::testing::Values(
        RefusalCase{"nine_edges",
                    with([](ClipFrame& f) {
                      // The nine edges are identical, yet the message counts 9: duplicates count
                      // toward the limit.
                      for (int i = 0; i < 9; ++i) f.edge(Usage::key(4), Action::Press);
                    }),
                    ErrorKind::ClipFrameLimit, "clip frame has 9 edges, over the limit of 8"},
        RefusalCase{"nine_raw_reports",
                    with([](ClipFrame& f) {
                      for (int i = 0; i < 9; ++i) f.raw(1, Direction::Both, {});
                    }),
                    ErrorKind::ClipFrameLimit,
                    "clip frame has 9 raw reports, over the limit of 8"},
        RefusalCase{"raw_both",
                    with([](ClipFrame& f) { f.raw(1, Direction::Both, {}); }),
                    ErrorKind::RawDirection,
                    "raw injection needs one endpoint flow, Direction::IN or Direction::OUT; "
                    "Both is neither"},
        RefusalCase{"raw_with",
                    with([](ClipFrame& f) { f.raw(1, Direction::With, {}); }),
                    ErrorKind::DirectionBeforeBearing,
                    "With is measured against the bearing at emit time, which a raw endpoint "
                    "is addressed before; use Both, Positive or Negative"},
        RefusalCase{"out_transfer_short",
                    with([](ClipFrame& f) { f.transfer(0, setup(0x21, 4), Bytes{1, 2, 3}); }),
                    ErrorKind::ClipTransferLength,
                    "clip transfer needs 4 data bytes and has 3: wLength for an OUT request, "
                    "none for an IN one"},
        RefusalCase{"in_transfer_with_data",
                    with([](ClipFrame& f) { f.transfer(0, setup(0x80, 4), Bytes{1, 2}); }),
                    ErrorKind::ClipTransferLength,
                    "clip transfer needs 0 data bytes and has 2: wLength for an OUT request, "
                    "none for an IN one"},
        RefusalCase{"too_large", frame_of_len(513), ErrorKind::ClipFrameTooLarge,
                    "clip frame encodes to 513 bytes, over the 512 one append carries; split "
                    "it across frames"}),
    [](const auto& info) { return info.param.name; });

TEST(ClipFrameLimits, ExactlyAtTheLimitsIsAccepted) {
  // 512 bytes sits exactly on the size limit and passes.
  ClipFrame f = frame_of_len(512);
  EXPECT_TRUE(validate_clip_frame(f));
  // Eight edges add a count byte and 32 edge bytes, 545 in all, so here only the size check can
  // refuse.
  for (int i = 0; i < 8; ++i) f.edge(Usage::key(4), Action::Press);
  EXPECT_FALSE(validate_clip_frame(f));  // now over 512 bytes
  ClipFrame g;
  // g is 1 flags byte, 1 + 32 for the edges and 1 + 8 × 4 for the empty raw reports, 67 bytes in
  // all. It reaches both count limits and nothing else.
  for (int i = 0; i < 8; ++i) g.edge(Usage::key(4), Action::Press);
  for (int i = 0; i < 8; ++i) g.raw(1, Direction::Negative, {});
  EXPECT_TRUE(validate_clip_frame(g));
}

TEST(ClipChunks, EntriesAreNeverSplitAndChunksStayWithin512) {
  // Two 300-byte frames cannot share a 512-byte chunk, so each goes into its own; an entry is
  // placed whole and never split across chunks.
  ClipBuilder two;
  two.frame(frame_of_len(300));
  two.frame(frame_of_len(300));
  auto chunks = clip_append_chunks(two);
  ASSERT_TRUE(chunks);
  ASSERT_EQ(chunks->size(), 2u);
  EXPECT_EQ((*chunks)[0].size(), 300u);
  EXPECT_EQ((*chunks)[1].size(), 300u);

  ClipBuilder one;
  // 200 + 200 + 100 = 500 fits in one chunk.
  one.frame(frame_of_len(200));
  one.frame(frame_of_len(200));
  one.frame(frame_of_len(100));
  chunks = clip_append_chunks(one);
  ASSERT_TRUE(chunks);
  ASSERT_EQ(chunks->size(), 1u);
  EXPECT_EQ((*chunks)[0].size(), 500u);

  ClipBuilder exact;
  // 509 bytes plus the 3-byte gap(1) fill the first chunk to exactly 512. gap(2) then starts a
  // second chunk holding only its own 00 02 00.
  exact.frame(frame_of_len(509));
  exact.gap(1);
  exact.gap(2);
  chunks = clip_append_chunks(exact);
  ASSERT_TRUE(chunks);
  ASSERT_EQ(chunks->size(), 2u);
  EXPECT_EQ((*chunks)[0].size(), 512u);
  EXPECT_EQ((*chunks)[1], (Bytes{0x00, 0x02, 0x00}));

  // An empty builder succeeds with zero chunks, not with one empty chunk.
  auto none = clip_append_chunks(ClipBuilder{});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ClipChunks, AnInvalidLaterFrameFailsTheWholeBuilder) {
  // The valid move frame comes first, yet the result is an error with no chunks, carrying the
  // message validate_clip_frame gives for the later frame.
  ClipBuilder b;
  b.move_by(1, 1);
  b.frame(with([](ClipFrame& f) {
    for (int i = 0; i < 9; ++i) f.raw(1, Direction::Positive, {});
  }));
  auto chunks = clip_append_chunks(b);
  ASSERT_FALSE(chunks);
  EXPECT_EQ(chunks.error().message(), "clip frame has 9 raw reports, over the limit of 8");
}

// ---- C exports ----

class ClipFrameExports : public ::testing::Test {
 protected:
  // Both handles come from the member initializers below and are freed here, whatever the test put
  // in them.
  ~ClipFrameExports() override {
    tavrin_clip_frame_free(frame);
    tavrin_clip_builder_free(builder);
  }
  TavrinClipFrame* frame = tavrin_clip_frame_new();
  TavrinClipBuilder* builder = tavrin_clip_builder_new();
};

// Each initializer below is a separate call made as the array is built, so the loop can check only
// status codes, since each later call replaces the last error. Frame edge checks the action (3),
// then the usage, then the handle, and frame press and raw check their arguments before the
// handle. Builder edge checks the action, then the handle before the usage, and builder press
// checks the handle before the usage.
TEST_F(ClipFrameExports, ChecksRunInTheirOrder) {
  struct Case {
    const char* name;
    TavrinStatus status;
    const char* message;
  };
  const TavrinUsage bad = tavrin_usage_button(300);
  const TavrinUsage good = tavrin_usage_key(4);
  const Case cases[] = {
      {"frame edge: action before handle", tavrin_clip_frame_edge(nullptr, bad, 3),
       "invalid clip edge action"},
      {"frame edge: usage before handle", tavrin_clip_frame_edge(nullptr, bad, 1),
       "invalid clip usage"},
      {"frame press: usage before handle", tavrin_clip_frame_press(nullptr, bad),
       "invalid clip usage"},
      {"frame press: null frame", tavrin_clip_frame_press(nullptr, good), "null clip frame"},
      {"frame raw: direction first", tavrin_clip_frame_raw(nullptr, 1, 5, nullptr, 2),
       "invalid direction"},
      {"frame raw: null bytes", tavrin_clip_frame_raw(nullptr, 1, 1, nullptr, 2),
       "null bytes with len > 0"},
      {"frame transfer: null data", tavrin_clip_frame_transfer(nullptr, 0, {}, nullptr, 1),
       "null out_data with out_len > 0"},
      {"frame move: null frame", tavrin_clip_frame_move(nullptr, 1, 1), "null clip frame"},
      {"builder edge: action first", tavrin_clip_builder_edge(nullptr, bad, 3),
       "invalid clip edge action"},
      {"builder edge: handle before usage", tavrin_clip_builder_edge(nullptr, bad, 1),
       "null clip builder"},
      {"builder press: handle before usage", tavrin_clip_builder_press(nullptr, bad),
       "null clip builder"},
      {"builder press: bad usage", tavrin_clip_builder_press(builder, bad),
       "invalid clip usage"},
      {"builder frame: null frame", tavrin_clip_builder_frame(builder, nullptr),
       "null pointer"},
      {"builder raw: direction", tavrin_clip_builder_raw(nullptr, 0, 9, nullptr, 0),
       "invalid direction"},
      {"builder gap: null", tavrin_clip_builder_gap(nullptr, 1), "null clip builder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status, TAVRIN_ERR_INVALID_ARGUMENT);
  }
  // Each message checked on its own call (the last error is per call).
  EXPECT_EQ(tavrin_clip_frame_edge(nullptr, bad, 3), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "invalid clip edge action");
  EXPECT_EQ(tavrin_clip_frame_edge(nullptr, good, 0), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null clip frame");
  EXPECT_EQ(tavrin_clip_builder_press(nullptr, bad), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null clip builder");
  EXPECT_EQ(tavrin_clip_builder_press(builder, bad), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "invalid clip usage");
  EXPECT_EQ(tavrin_clip_frame_raw(nullptr, 1, 5, nullptr, 2), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "invalid direction");
  EXPECT_EQ(tavrin_clip_frame_raw(frame, 1, 1, nullptr, 2), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null bytes with len > 0");
  EXPECT_EQ(tavrin_clip_builder_transfer(builder, 0, {}, nullptr, 1),
            TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null out_data with out_len > 0");
  EXPECT_EQ(tavrin_clip_builder_frame(nullptr, frame), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null pointer");
  // None of the refused calls changed the handles: the builder has no entry and the frame still
  // equals a default one.
  EXPECT_EQ(builder->builder.entries().size(), 0u);
  EXPECT_EQ(frame->frame, ClipFrame{});
}

TEST_F(ClipFrameExports, ByteLenOfNullIsZeroAndLeavesTheLastError) {
  // This sets the last error to "null clip frame". The unchanged message after the two byte_len
  // calls on null shows they set no error of their own.
  ASSERT_EQ(tavrin_clip_frame_clear(nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(tavrin_clip_frame_byte_len(nullptr), 0u);
  EXPECT_EQ(tavrin_clip_builder_byte_len(nullptr), 0u);
  EXPECT_EQ(last_error(), "null clip frame");
  // A fresh frame is 5 bytes, the empty zero-motion encoding.
  EXPECT_EQ(tavrin_clip_frame_byte_len(frame), 5u);
}

TEST_F(ClipFrameExports, FramesAreCopiedIntoTheBuilderAndNineEdgesPassUntilAppend) {
  // Nine edges exceed the append limit of 8, but the C frame and builder calls accept them; only
  // the append-time check refuses.
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(tavrin_clip_frame_press(frame, tavrin_usage_button(1)), TAVRIN_OK);
  }
  ASSERT_EQ(tavrin_clip_builder_frame(builder, frame), TAVRIN_OK);
  // A successful call leaves the last error empty.
  EXPECT_EQ(last_error(), "");
  // Clearing the frame afterwards leaves the builder's 38 bytes in place (flags, edge count, nine
  // 4-byte edges), so the builder holds its own copy.
  ASSERT_EQ(tavrin_clip_frame_clear(frame), TAVRIN_OK);
  EXPECT_EQ(tavrin_clip_builder_byte_len(builder), 1u + 1 + 9 * 4);
  const uint8_t data[] = {1, 2};
  // Direction BOTH is accepted here, although the append-time check refuses it for raw reports.
  ASSERT_EQ(tavrin_clip_builder_raw(builder, 0x13, TAVRIN_DIRECTION_BOTH, data, 2), TAVRIN_OK);
  // A zero gap adds no entry, which is why three entries remain.
  ASSERT_EQ(tavrin_clip_builder_gap(builder, 0), TAVRIN_OK);
  // Action 2 is stored as ForceRelease.
  ASSERT_EQ(tavrin_clip_builder_edge(builder, tavrin_usage_media(0x1234), 2), TAVRIN_OK);
  const auto& entries = builder->builder.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(std::get<ClipFrame>(entries[0]).edges().size(), 9u);
  EXPECT_EQ(std::get<ClipFrame>(entries[1]).raw_reports()[0].direction, Direction::Both);
  EXPECT_EQ(std::get<ClipFrame>(entries[2]).edges()[0],
            (ClipEdge{Usage::media(0x1234), Action::ForceRelease}));
}

}  // namespace
}  // namespace tavrin
