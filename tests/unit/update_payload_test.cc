// The firmware update's pieces without a box: reason texts for every
// status, the begin body with its SHA-256, answer parsing and the chunk
// plan's windows and wrapping sequence counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "error/error.h"
#include "protocol/chunk_plan.h"
#include "protocol/update_payload.h"
#include "types/update.h"
#include "types/update_reason.h"

namespace tavrin {
namespace {

// One row: the update step, the box's status and detail, and the exact message expected.
struct ReasonCase {
  UpdateOp step;
  std::uint8_t status;
  std::uint32_t detail;
  const char* message;
};

class UpdateFailedMessage : public ::testing::TestWithParam<ReasonCase> {};

// update_failed yields an UpdateFailed error whose message joins the step's phrase and the reason
// for the status.
TEST_P(UpdateFailedMessage, ReadsAsTheBoxMeantIt) {
  const ReasonCase& c = GetParam();
  const Error e = update_failed(c.step, c.status, c.detail);
  EXPECT_EQ(e.kind(), ErrorKind::UpdateFailed);
  EXPECT_EQ(e.message(), c.message);
}

// Statuses 16 to 28 each have their own text, and some use the detail (a size, a wanted chunk, an
// error number, an op). Status 24 reads differently for Activate and Cancel. Other statuses, 0
// included, fall back to the status text plus "(arg detail)": status 5 with detail 9 gives
// "unknown (0x05) (arg 9)", and 200 prints as 0xC8 with 4294967295 in full decimal.
INSTANTIATE_TEST_SUITE_P(
    EveryStatus, UpdateFailedMessage,
    ::testing::Values(
        ReasonCase{UpdateOp::Begin, 16, 0,
                   "starting the transfer failed: an update is already open on that chip"},
        ReasonCase{UpdateOp::Begin, 17, 0,
                   "starting the transfer failed: the box has one firmware slot; it needs a "
                   "ROM-download flash first"},
        ReasonCase{UpdateOp::Begin, 18, 1048576,
                   "starting the transfer failed: image too big; a slot holds 1048576 bytes"},
        ReasonCase{UpdateOp::Chunk, 19, 32,
                   "sending the firmware failed: a chunk went missing; the box wanted 32"},
        ReasonCase{UpdateOp::Chunk, 20, 7, "sending the firmware failed: flash write failed (error 7)"},
        ReasonCase{UpdateOp::Finish, 21, 0,
                   "finishing the transfer failed: image corrupted in transit; retry"},
        ReasonCase{UpdateOp::Finish, 22, 4,
                   "finishing the transfer failed: not a bootable image (error 4)"},
        ReasonCase{UpdateOp::Begin, 23, 0,
                   "starting the transfer failed: the mouse-side chip is not reachable"},
        ReasonCase{UpdateOp::Activate, 24, 0,
                   "activating failed: the mouse-side chip did not come back; power cycle the box"},
        ReasonCase{UpdateOp::Cancel, 24, 0,
                   "cancelling the transfer failed: the box stopped answering; transfer dropped"},
        ReasonCase{UpdateOp::Activate, 25, 0, "activating failed: nothing is staged"},
        ReasonCase{UpdateOp::Finish, 26, 1,
                   "finishing the transfer failed: out of order; the box wanted op 1"},
        ReasonCase{UpdateOp::Begin, 27, 0,
                   "starting the transfer failed: a chip is still verifying its new firmware; "
                   "retry in a few seconds"},
        ReasonCase{UpdateOp::Begin, 28, 0,
                   "starting the transfer failed: refused before writing; anything staged is "
                   "untouched"},
        ReasonCase{UpdateOp::Begin, 5, 9, "starting the transfer failed: unknown (0x05) (arg 9)"},
        ReasonCase{UpdateOp::Finish, 0, 7, "finishing the transfer failed: ok (0x00) (arg 7)"},
        ReasonCase{UpdateOp::Chunk, 200, 4294967295u,
                   "sending the firmware failed: unknown (0xC8) (arg 4294967295)"}));

// Step 9 is none of the five steps above, so the message starts with the generic "the update
// failed".
TEST(UpdateReason, StepOutsideTheFiveReadsAsTheUpdate) {
  EXPECT_EQ(Error::update_failed(9, update_reason(9, 24, 0)).message(),
            "the update failed: the box stopped answering; transfer dropped");
}

// A name and the status as two uppercase hex digits; 4 and 29 have no name and read as unknown.
TEST(UpdateStatusText, NamesAndHex) {
  EXPECT_EQ(update_status_text(16), "busy (0x10)");
  EXPECT_EQ(update_status_text(3), "staged (0x03)");
  EXPECT_EQ(update_status_text(28), "untouched (0x1C)");
  EXPECT_EQ(update_status_text(4), "unknown (0x04)");
  EXPECT_EQ(update_status_text(29), "unknown (0x1D)");
}

// The begin body is the image length in 4 bytes, then the image's SHA-256 digest starting at
// offset 4.
TEST(BeginBody, LengthThenStandardSha256) {
  const std::vector<std::uint8_t> image{'a', 'b', 'c'};
  const auto body = begin_body(image);
  EXPECT_EQ(body[0], 3);
  EXPECT_EQ(body[1], 0);
  EXPECT_EQ(body[2], 0);
  EXPECT_EQ(body[3], 0);
  // FIPS 180-4's example digest of "abc".
  const std::uint8_t abc[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_TRUE(std::equal(body.begin() + 4, body.end(), abc));
}

TEST(BeginBody, LengthIsLittleEndian) {
  // 0x010203 bytes long, so the length bytes read 03 02 01 00 from the lowest byte up.
  const std::vector<std::uint8_t> image(0x010203, 0x5A);
  const auto body = begin_body(image);
  EXPECT_EQ(body[0], 0x03);
  EXPECT_EQ(body[1], 0x02);
  EXPECT_EQ(body[2], 0x01);
  EXPECT_EQ(body[3], 0x00);
}

TEST(UpdateAnswerParse, StatusAndLittleEndianDetail) {
  // Byte 0 is the op answered, byte 2 the status and bytes 3 to 6 the detail, lowest byte first:
  // 10 00 01 00 gives 0x00010010. Byte 1 does not affect the result.
  const std::vector<std::uint8_t> ack{1, 0xEE, 2, 0x10, 0x00, 0x01, 0x00};
  EXPECT_EQ(parse_update_answer(ack), (UpdateAnswer{2, 0x00010010}));
  EXPECT_TRUE(is_answer_to(ack, 1));
  EXPECT_FALSE(is_answer_to(ack, 2));
  // Six bytes are one short of a full answer, so parsing fails and the answer matches no op.
  const std::vector<std::uint8_t> short_answer{1, 0, 2, 0, 0, 0};
  EXPECT_FALSE(parse_update_answer(short_answer));
  EXPECT_FALSE(is_answer_to(short_answer, 1));
}

// Byte i holds i * 7 modulo 256, so bytes at different offsets mostly differ and a chunk copied
// from the wrong offset is caught.
std::vector<std::uint8_t> counting_image(std::size_t n) {
  std::vector<std::uint8_t> image(n);
  for (std::size_t i = 0; i < n; ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  return image;
}

// 1000 bytes split into a 504-byte chunk and a 496-byte rest, both inside one window of 16, so
// there is no third frame. The plan is finished only after acknowledge, even though offset already
// reached 1000.
TEST(ChunkPlan, ThousandBytesAreTwoChunksInOneWindow) {
  const auto image = counting_image(1000);
  ChunkPlan plan(image, 16, 1);
  const auto first = plan.next_frame();
  const auto second = plan.next_frame();
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(plan.next_frame());
  EXPECT_EQ(first->size(), 4u + 504);
  EXPECT_EQ(second->size(), 4u + 496);
  EXPECT_EQ((std::vector<std::uint8_t>(first->begin(), first->begin() + 4)),
            (std::vector<std::uint8_t>{1, 1, 0, 0}));
  EXPECT_EQ((std::vector<std::uint8_t>(second->begin(), second->begin() + 4)),
            (std::vector<std::uint8_t>{1, 1, 1, 0}));
  EXPECT_TRUE(std::equal(second->begin() + 4, second->end(), image.begin() + 504));
  EXPECT_EQ(plan.sequence(), 2);
  EXPECT_EQ(plan.offset(), 1000u);
  EXPECT_FALSE(plan.finished());
  plan.acknowledge();
  EXPECT_TRUE(plan.finished());
  EXPECT_FALSE(plan.next_frame());
}

// 20 chunks with a window of 16: next_frame stops after 16 until acknowledge, then yields the last
// 4.
TEST(ChunkPlan, WindowHoldsBackUntilAcknowledged) {
  const auto image = counting_image(20 * 504);
  ChunkPlan plan(image, 16, 0);
  int sent = 0;
  while (plan.next_frame()) ++sent;
  EXPECT_EQ(sent, 16);
  EXPECT_EQ(plan.in_flight(), 16u);
  plan.acknowledge();
  while (plan.next_frame()) ++sent;
  EXPECT_EQ(sent, 20);
  EXPECT_EQ(plan.sequence(), 20);
  plan.acknowledge();
  EXPECT_TRUE(plan.finished());
}

// With a window of 65537 the window never holds back. After 65536 frames the last one carried
// 0xFFFF and the counter has wrapped to 0; the 65537th frame carries 0 and reaches the end of the
// image.
TEST(ChunkPlan, SequenceWrapsAfter65536Chunks) {
  const auto image = counting_image(65537 * 504);
  ChunkPlan plan(image, 65537, 0);
  std::optional<Bytes> frame;
  // Only the last frame of the loop is kept for the checks.
  for (int i = 0; i < 65536; ++i) frame = plan.next_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ((*frame)[2], 0xFF);
  EXPECT_EQ((*frame)[3], 0xFF);
  EXPECT_EQ(plan.sequence(), 0);
  frame = plan.next_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ((*frame)[2], 0);
  EXPECT_EQ((*frame)[3], 0);
  EXPECT_EQ(plan.sequence(), 1);
  EXPECT_EQ(plan.offset(), image.size());
}

}  // namespace
}  // namespace tavrin
