// Staging, activation and cancelling against the simulated box in
// process: the frames the box receives, the progress calls, every refusal's
// message, lost chunks and skewed acknowledgements, late answers, the
// probation wait, answers kept for a later step, the 16-bit sequence
// counter wrapping, and a staging cancelled or unplugged half way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "device/device.h"
#include "link/update_inbox.h"
#include "protocol/update_payload.h"
#include "sim/box.h"
#include "sim/memory_transport.h"
#include "support/eventually.h"
#include "types/update.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Frame type under which the tests inject update answers from the box with send_frame, as if the
// box had sent them unasked.
constexpr std::uint8_t kUpdateStatusType = 24;

// Deterministic filler from a linear congruential step, taking bits 16 to 23 of each 32-bit state,
// with the multiply wrapping modulo 2^32. With seed 1 the first state is 1103527590, which shifted
// by 16 is 16838 (0x41C6), so the first byte is 0xC6. The same length and seed always give the
// same bytes, so a second call matches an image staged earlier.
std::vector<std::uint8_t> image_of(std::size_t n, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> image(n);
  std::uint32_t x = seed;
  for (auto& b : image) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return image;
}

// Seven bytes: the op, a zero byte, the status, then the detail low byte first. For example,
// detail 77 is laid out as 77, 0, 0, 0, and recv_update later hands it back as
// UpdateAnswer{status, 77}.
Bytes answer_payload(std::uint8_t op, std::uint8_t status, std::uint32_t detail) {
  return {op, 0, status, static_cast<std::uint8_t>(detail), static_cast<std::uint8_t>(detail >> 8),
          static_cast<std::uint8_t>(detail >> 16), static_cast<std::uint8_t>(detail >> 24)};
}

// Short waits, so a missing answer fails a test in well under a second.
UpdateTimings quick() {
  UpdateTimings t;
  t.begin = t.ack = t.finish = t.cancel = t.activate = 1000ms;
  // confirm bounds how long a new staging waits out a probation; the probation tests shorten or
  // outlast it to choose between waiting and refusing.
  t.confirm = 2000ms;
  t.confirm_poll = 20ms;
  return t;
}

// One simulated box lives for the whole test and is shared with each transport, so firmware state
// such as an open transfer survives a replug.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { plug(); }

  // A new carrier on the same box and a new session over it.
  void plug() {
    // The old Device is replaced by emplace, which ends its session; the box and whatever it has
    // staged or left open stay as they were.
    transport = sim::make_memory_transport(box);
    device.emplace(Device::from_transport(transport));
  }

  // Update frames the box has received, in the order it got them.
  std::vector<sim::Frame> update_frames() const { return box->frames().of_type(FrameType::Update); }
  std::vector<sim::Frame> chunks() const {
    std::vector<sim::Frame> out;
    for (auto& f : update_frames()) {
      // Byte 0 of an update payload is the op (0 begin, 1 chunk, 2 finish, 4 activate in these
      // tests), so only op 1 frames count as chunks; empty payloads are skipped before indexing.
      if (!f.payload.empty() && f.payload[0] == 1) out.push_back(f);
    }
    return out;
  }

  Result<std::uint32_t> stage(std::span<const std::uint8_t> image, std::uint8_t target = 0) {
    // Every progress report is appended to progress so tests can check when each window was
    // acknowledged.
    return device->stage_firmware(
        target, image, [this](const UpdateProgress& p) { progress.push_back(p); }, quick());
  }

  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  std::shared_ptr<sim::MemoryTransport> transport;
  // Held in an optional so plug can destroy and rebuild the Device in place.
  std::optional<Device> device;
  std::vector<UpdateProgress> progress;
};

TEST_F(UpdateTest, ThousandBytesGoAsTwoChunksAndOneAcknowledgement) {
  const auto image = image_of(1000);
  auto staged = stage(image, 1);
  ASSERT_TRUE(staged) << staged.error().message();
  EXPECT_EQ(*staged, 1000u);  // the simulator's staged detail is the length

  const auto frames = update_frames();
  // Begin, two chunks and finish; the acknowledgement is the box's answer, so it adds no frame
  // here.
  ASSERT_EQ(frames.size(), 4u);
  // begin: op 0, chip 1, length 1000, SHA-256 of the image.
  const auto body = begin_body(image);
  Bytes begin{0, 1};
  begin.insert(begin.end(), body.begin(), body.end());
  EXPECT_EQ(frames[0].payload, begin);
  // Each chunk is a 4-byte header plus at most 504 data bytes: 1000 bytes split as 504 and then
  // the remaining 496.
  EXPECT_EQ(frames[1].payload.size(), 4u + 504);
  EXPECT_EQ(frames[2].payload.size(), 4u + 496);
  // Byte 2 is the low byte of the chunk sequence number, which starts at 0.
  EXPECT_EQ(frames[1].payload[2], 0);
  EXPECT_EQ(frames[2].payload[2], 1);
  EXPECT_EQ(frames[3].payload, (Bytes{2, 1}));
  // Both chunks fit in one window, so there is a single acknowledgement and a single progress
  // report.
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0], (UpdateProgress{1000, 1000, 1}));
  EXPECT_EQ(box->firmware_chip(1).staged_length, 1000u);
}

TEST_F(UpdateTest, WindowZeroMeansSixteen) {
  box->configure_firmware([](sim::FirmwareConfig& c) { c.window = 0; });
  const auto image = image_of(20 * 504);
  auto staged = stage(image);
  ASSERT_TRUE(staged) << staged.error().message();
  // 20 chunks under a 16-chunk window give one report after chunk 16 and one after the short final
  // window of 4.
  EXPECT_EQ(chunks().size(), 20u);
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0].sent, 16u * 504);
  EXPECT_EQ(progress[1].sent, 20u * 504);
  EXPECT_EQ(progress[1].total, 20u * 504);
}

TEST_F(UpdateTest, WindowComesFromTheBox) {
  box->configure_firmware([](sim::FirmwareConfig& c) { c.window = 5; });
  auto staged = stage(image_of(12 * 504));
  ASSERT_TRUE(staged) << staged.error().message();
  std::vector<std::uint64_t> sent;
  for (auto& p : progress) sent.push_back(p.sent);
  // With a window of 5, twelve chunks are acknowledged after 5, 10 and the last 2.
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{5 * 504, 10 * 504, 12 * 504}));
}

// One row of the refusal table: the step to refuse, the status and detail the box answers with,
// and the exact message staging must then give; name becomes the test's name.
struct Refusal {
  const char* name;
  UpdateOp op;
  std::uint8_t status;
  std::uint32_t detail;
  const char* message;
};

class UpdateRefusal : public UpdateTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UpdateRefusal, StagingFailsWithTheBoxsReason) {
  const Refusal& r = GetParam();
  box->update_faults([&](sim::UpdateFaults& f) {
    // refuse_next is keyed by op byte, so only the next request of that one step gets the scripted
    // answer.
    f.refuse_next[op_byte(r.op)] = {r.status, r.detail};
  });
  // 3000 bytes are six chunks, enough that begin, chunk and finish all run, so any of the three
  // can be the one refused.
  auto staged = stage(image_of(3000));
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().kind(), ErrorKind::UpdateFailed);
  EXPECT_EQ(staged.error().message(), r.message);
}

// Each message is prefixed with the step that failed. Some statuses add their detail (flash error
// 5, image error 3, wanted op 1). Unknown codes, and even status 0 at finish, show the code in hex
// with its detail as arg.
INSTANTIATE_TEST_SUITE_P(
    EachStep, UpdateRefusal,
    ::testing::Values(
        Refusal{"BeginBusy", UpdateOp::Begin, 16, 0,
                "starting the transfer failed: an update is already open on that chip"},
        Refusal{"BeginNoSlot", UpdateOp::Begin, 17, 0,
                "starting the transfer failed: the box has one firmware slot; it needs a "
                "ROM-download flash first"},
        Refusal{"BeginLinkDown", UpdateOp::Begin, 23, 0,
                "starting the transfer failed: the mouse-side chip is not reachable"},
        Refusal{"BeginUntouched", UpdateOp::Begin, 28, 0,
                "starting the transfer failed: refused before writing; anything staged is "
                "untouched"},
        Refusal{"BeginUnknown", UpdateOp::Begin, 5, 9,
                "starting the transfer failed: unknown (0x05) (arg 9)"},
        Refusal{"ChunkWriteFailed", UpdateOp::Chunk, 20, 5,
                "sending the firmware failed: flash write failed (error 5)"},
        Refusal{"ChunkTimeout", UpdateOp::Chunk, 24, 0,
                "sending the firmware failed: the box stopped answering; transfer dropped"},
        Refusal{"FinishBadSha", UpdateOp::Finish, 21, 0,
                "finishing the transfer failed: image corrupted in transit; retry"},
        Refusal{"FinishBadImage", UpdateOp::Finish, 22, 3,
                "finishing the transfer failed: not a bootable image (error 3)"},
        Refusal{"FinishBadState", UpdateOp::Finish, 26, 1,
                "finishing the transfer failed: out of order; the box wanted op 1"},
        Refusal{"FinishOk", UpdateOp::Finish, 0, 7,
                "finishing the transfer failed: ok (0x00) (arg 7)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateTest, ActivateAndCancelRefusals) {
  box->update_faults([](sim::UpdateFaults& f) {
    f.refuse_next[op_byte(UpdateOp::Activate)] = {24, 0};
    f.refuse_next[op_byte(UpdateOp::Cancel)] = {24, 0};
  });
  // Status 24 reads differently by step: at activation it names the mouse-side chip, while at
  // cancel it means the box stopped answering.
  auto activated = device->activate_firmware(quick());
  ASSERT_FALSE(activated);
  EXPECT_EQ(activated.error().message(),
            "activating failed: the mouse-side chip did not come back; power cycle the box");
  // Cancel names chip 0 explicitly; its refusal is checked independently of the activation above.
  auto cancelled = device->abort_update(0, quick());
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message(),
            "cancelling the transfer failed: the box stopped answering; transfer dropped");
  // Activation always names chip 0.
  EXPECT_EQ(update_frames().front().payload, (Bytes{4, 0}));
}

TEST_F(UpdateTest, TheBoxRefusesWhatItCannotTake) {
  // Too big for the slot: refused by the box's answer.
  box->configure_firmware([](sim::FirmwareConfig& c) { c.slot_bytes = 4096; });
  // 5000 bytes exceed the 4096-byte slot, and the slot size reappears in the message.
  auto big = stage(image_of(5000));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(),
            "starting the transfer failed: image too big; a slot holds 4096 bytes");
  // A chip with one slot, an unreachable chip.
  box->configure_firmware([](sim::FirmwareConfig& c) {
    c.chips[0].single_slot = true;
    c.chips[1].reachable = false;
  });
  auto one_slot = stage(image_of(100), 0);
  ASSERT_FALSE(one_slot);
  EXPECT_EQ(one_slot.error().message(),
            "starting the transfer failed: the box has one firmware slot; it needs a "
            "ROM-download flash first");
  auto unreachable = stage(image_of(100), 1);
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().message(),
            "starting the transfer failed: the mouse-side chip is not reachable");
  // An empty image is the box's to refuse.
  box->configure_firmware([](sim::FirmwareConfig& c) { c.chips[0].single_slot = false; });
  // Chip 0 gets two slots back first, so this refusal comes from the empty length rather than the
  // slot check. No chunk frame is ever sent.
  auto empty = stage({}, 0);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "starting the transfer failed: not a bootable image (error 1)");
  EXPECT_TRUE(chunks().empty());
}

TEST_F(UpdateTest, ImageDamagedInTransitFailsAtFinish) {
  // The box damages the image as it stores it, so each chunk is still acknowledged and only
  // finish's hash check fails; the chip is then left with no staged length.
  box->update_faults([](sim::UpdateFaults& f) { f.corrupt_byte = 700; });
  auto staged = stage(image_of(3000));
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().message(),
            "finishing the transfer failed: image corrupted in transit; retry");
  EXPECT_FALSE(box->firmware_chip(0).staged_length);
}

TEST_F(UpdateTest, LostChunkEndsWithTheSequenceTheBoxWanted) {
  box->update_faults([](sim::UpdateFaults& f) { f.lose_chunk = 5; });
  // Forty chunks with chunk 5 dropped: the acknowledgement names the next sequence the box
  // expects, 5, and that number is quoted in the error.
  auto staged = stage(image_of(40 * 504));
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().message(),
            "sending the firmware failed: a chunk went missing; the box wanted 5");
  // No window was ever reported, so the failure came at the very first acknowledgement.
  EXPECT_TRUE(progress.empty());
  // No finish was sent after the failure.
  for (const auto& f : update_frames()) EXPECT_NE(f.payload[0], 2);
}

TEST_F(UpdateTest, AcknowledgementOfTheWrongSequenceFails) {
  // The box acknowledges one less than it received: after chunks 0 to 15 it says 15 where 16 is
  // expected, so sending stops after sixteen chunks.
  box->update_faults([](sim::UpdateFaults& f) { f.ack_skew = -1; });
  auto staged = stage(image_of(40 * 504));
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().message(),
            "sending the firmware failed: a chunk went missing; the box wanted 15");
  EXPECT_EQ(chunks().size(), 16u);
}

TEST_F(UpdateTest, LateAnswersAreWaitedFor) {
  // 50 ms is far below the 1000 ms step waits. All forty chunks still pass in windows of 16, 32
  // and 40, which makes three reports.
  box->update_faults([](sim::UpdateFaults& f) { f.answer_delay = 50ms; });
  auto staged = stage(image_of(40 * 504));
  ASSERT_TRUE(staged) << staged.error().message();
  EXPECT_EQ(progress.size(), 3u);
}

TEST_F(UpdateTest, AnAnswerThatNeverComesTimesOut) {
  box->update_faults([](sim::UpdateFaults& f) { f.answer_delay = 2000ms; });
  UpdateTimings t = quick();
  t.begin = 100ms;
  const auto start = std::chrono::steady_clock::now();
  // Only begin's wait is cut to 100 ms, and no progress callback is given. The call must give up
  // on its own wait, long before the box's 2000 ms delay.
  auto staged = device->stage_firmware(0, image_of(100), nullptr, t);
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().kind(), ErrorKind::Timeout);
  // A timeout keeps the generic query message rather than a step-prefixed one.
  EXPECT_EQ(staged.error().message(), "query timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST_F(UpdateTest, NewStagingWaitsForTheProbationToEnd) {
  box->configure_firmware([](sim::FirmwareConfig& c) { c.probation = 300ms; });
  ASSERT_TRUE(stage(image_of(600)));
  ASSERT_TRUE(device->activate_firmware(quick()));
  auto info = device->firmware_info();
  ASSERT_TRUE(info);
  // Right after activation chip 0 reports state 1 and is on probation, so the next staging has
  // something to wait for.
  EXPECT_EQ(info->chip0.state, 1);
  EXPECT_TRUE(info->any_on_probation());

  const auto start = std::chrono::steady_clock::now();
  auto again = stage(image_of(600));
  ASSERT_TRUE(again) << again.error().message();
  // The second staging must have waited most of the 300 ms probation, well inside the 2000 ms
  // confirm limit, and the probation is over once it returns.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_FALSE(device->firmware_info()->any_on_probation());
}

TEST_F(UpdateTest, ProbationThatOutlastsTheWaitRefusesTheStaging) {
  box->configure_firmware([](sim::FirmwareConfig& c) { c.probation = 10s; });
  ASSERT_TRUE(stage(image_of(600)));
  ASSERT_TRUE(device->activate_firmware(quick()));
  UpdateTimings t = quick();
  t.confirm = 150ms;
  // confirm of 150 ms ends long before a 10 s probation, so staging gives up with the probation
  // message instead of waiting it out.
  auto staged = device->stage_firmware(0, image_of(600), nullptr, t);
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().message(),
            "starting the transfer failed: a chip is still verifying its new firmware; retry in "
            "a few seconds");
}

TEST_F(UpdateTest, TheBoxItselfRefusesABeginDuringProbation) {
  box->configure_firmware([](sim::FirmwareConfig& c) { c.probation = 10s; });
  ASSERT_TRUE(stage(image_of(600), 1));
  ASSERT_TRUE(device->activate_firmware(quick()));
  EXPECT_TRUE(box->firmware_chip(1).on_probation);
  const auto body = begin_body(image_of(600));
  // Sends a raw begin on chip 0 through update_op, skipping the host's probation wait. The box
  // itself answers kOnProbation, even though the probation is on chip 1. update_op returns the
  // status as an answer, not as an error.
  auto answer = device->update_op(0, 0, body, 1000ms);
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->status, update_status::kOnProbation);
}

TEST_F(UpdateTest, ActivatingAnUnreachableChipTimesOutOnTheBox) {
  ASSERT_TRUE(stage(image_of(600), 1));
  // Chip 1 is cut off only after its image is staged, so activation gets as far as the box and
  // fails there.
  box->configure_firmware([](sim::FirmwareConfig& c) { c.chips[1].reachable = false; });
  auto activated = device->activate_firmware(quick());
  ASSERT_FALSE(activated);
  EXPECT_EQ(activated.error().message(),
            "activating failed: the mouse-side chip did not come back; power cycle the box");
}

TEST_F(UpdateTest, ActivationWithNothingStagedIsRefused) {
  auto activated = device->activate_firmware(quick());
  ASSERT_FALSE(activated);
  // Activating with nothing staged gives a message of its own, unlike the other activation
  // failures.
  EXPECT_EQ(activated.error().message(), "activating failed: nothing is staged");
}

TEST_F(UpdateTest, AnswerForAnotherStepIsKeptForIt) {
  // Answers that arrive before any update step runs are kept for it.
  box->send_frame(kUpdateStatusType, 0, answer_payload(1, 2, 77));
  // A stale answer to the very step about to be sent is dropped.
  box->send_frame(kUpdateStatusType, 0, answer_payload(2, 3, 99));
  // Waits until the device has taken in both injected frames, so the calls below see them queued.
  ASSERT_TRUE(testing::eventually([&] { return device->counters().frames_received >= 2; }));
  // Waiting for an op nobody answers sets both aside.
  auto nothing = device->recv_update(9, 50ms);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().kind(), ErrorKind::Timeout);

  // The box's real answer to this finish, kNothingStaged, comes back instead of the stale op 2
  // answer with status 3.
  auto finished = device->update_op(2, 0, {}, 1000ms);
  ASSERT_TRUE(finished) << finished.error().message();
  EXPECT_EQ(finished->status, update_status::kNothingStaged);
  // With a zero wait the kept op 1 answer is still returned at once, because it is already held.
  auto kept = device->recv_update(1, 0ms);
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(*kept, (UpdateAnswer{2, 77}));
  // A kept answer is handed out once; asking again for op 1 only times out.
  auto gone = device->recv_update(1, 20ms);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind(), ErrorKind::Timeout);
}

TEST_F(UpdateTest, AnAnswerTakenByAnotherWaiterIsFoundInTime) {
  // One thread waits for op 1 while another waits for op 3; whichever takes
  // the op 1 answer off the queue, the op 1 waiter gets it, even when it
  // comes before either waiter has started.
  auto waiting = std::async(std::launch::async, [&] { return device->recv_update(1, 2000ms); });
  auto other = std::async(std::launch::async, [&] { return device->recv_update(3, 300ms); });
  box->send_frame(kUpdateStatusType, 0, answer_payload(1, 2, 5));
  auto got = waiting.get();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, (UpdateAnswer{2, 5}));
  // Nothing ever answers op 3, so that waiter times out after 300 ms while the op 1 waiter
  // succeeds.
  EXPECT_FALSE(other.get());
}

TEST_F(UpdateTest, SequenceCounterWrapsOnA33MiBImage) {
  // 33 MiB is 34603008 bytes, which the ceiling division below turns into 68657 chunks of 504.
  // That is past the 65536 a 16-bit sequence can count, and seed 7 gives different content.
  const auto image = image_of(33u << 20, 7);
  auto staged = device->stage_firmware(0, image, nullptr, quick());
  ASSERT_TRUE(staged) << staged.error().message();
  EXPECT_EQ(*staged, image.size());
  const auto all = chunks();
  const std::size_t expected = (image.size() + 503) / 504;
  ASSERT_EQ(all.size(), expected);
  ASSERT_GT(all.size(), 65536u);
  // Bytes 2 and 3 hold the sequence low byte first: chunk 65535 carries 0xFFFF and chunk 65536
  // wraps to 0, yet the whole image is staged.
  EXPECT_EQ(all[65535].payload[2], 0xFF);
  EXPECT_EQ(all[65535].payload[3], 0xFF);
  EXPECT_EQ(all[65536].payload[2], 0);
  EXPECT_EQ(all[65536].payload[3], 0);
  EXPECT_EQ(box->firmware_chip(0).staged_length, image.size());
}

TEST_F(UpdateTest, AbortFromAnotherThreadStopsTheStaging) {
  std::promise<void> first_window;
  std::promise<void> aborted;
  auto aborted_future = aborted.get_future();
  // Only the first progress report blocks, so the abort lands between the first and second
  // windows.
  bool once = false;
  const auto image = image_of(64 * 504);
  auto staging = std::async(std::launch::async, [&] {
    return device->stage_firmware(
        0, image,
        [&](const UpdateProgress&) {
          if (once) return;
          once = true;
          first_window.set_value();
          aborted_future.wait();
        },
        quick());
  });
  first_window.get_future().wait();
  // Runs on the main thread while the staging thread sits parked inside its progress callback.
  auto cancelled = device->abort_update(0, quick());
  // Released before the assertion below, so a failed assertion cannot leave the staging thread
  // blocked; the std::async future's destructor would otherwise wait on it forever.
  aborted.set_value();
  ASSERT_TRUE(cancelled) << cancelled.error().message();
  auto staged = staging.get();
  ASSERT_FALSE(staged);
  // Once the box has closed the transfer, the staging thread's next chunk is refused as out of
  // order, because the box wants a new begin (op 0).
  EXPECT_EQ(staged.error().message(),
            "sending the firmware failed: out of order; the box wanted op 0");
  EXPECT_FALSE(box->firmware_chip(0).open);
  // The box starts over.
  progress.clear();
  auto again = stage(image_of(2000));
  ASSERT_TRUE(again) << again.error().message();
}

TEST_F(UpdateTest, UnplugDuringStagingEndsTheCallAndTheBoxStartsOver) {
  const auto image = image_of(64 * 504);
  const auto start = std::chrono::steady_clock::now();
  // Unplugging inside the first progress report breaks the carrier mid-transfer.
  auto staged = device->stage_firmware(
      0, image, [&](const UpdateProgress&) { transport->unplug(); }, quick());
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().kind(), ErrorKind::Io);
  // The I/O error must come back well under the 1000 ms step wait, and the box still has the
  // transfer open.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_TRUE(box->firmware_chip(0).open);

  plug();
  auto busy = stage(image_of(500));
  ASSERT_FALSE(busy);
  // A fresh session finds the old transfer still open, and begin is refused until abort_update
  // closes it.
  EXPECT_EQ(busy.error().message(),
            "starting the transfer failed: an update is already open on that chip");
  ASSERT_TRUE(device->abort_update(0, quick()));
  auto again = stage(image_of(500));
  ASSERT_TRUE(again) << again.error().message();
}

TEST_F(UpdateTest, FirmwareInfoReadsBothChips) {
  box->configure_firmware([](sim::FirmwareConfig& c) {
    c.chips[0].value = 0x01020304;
    c.chips[0].state = 2;
    c.chips[1].value = 0x0A0B0C0D;
    c.chips[1].state = 9;
    c.further_value = 77;
    c.second_flag = true;
  });
  auto info = device->firmware_info();
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->chip0, (ChipFirmware{0x01020304, 2}));
  ASSERT_TRUE(info->chip1);
  EXPECT_EQ(info->chip1->state, 9);
  // The raw state 9 is kept as read, while clipped_state reports it as 5.
  EXPECT_EQ(info->chip1->clipped_state(), 5);
  EXPECT_EQ(info->further_value, 77u);
  EXPECT_FALSE(info->first_flag);
  EXPECT_TRUE(info->second_flag);
  // The box's reply is replaced with three bytes, which firmware_info rejects with the
  // NoValidReply kind.
  box->override_reply(11, Bytes{11, 1, 2});
  auto short_reply = device->firmware_info();
  ASSERT_FALSE(short_reply);
  EXPECT_EQ(short_reply.error().kind(), ErrorKind::NoValidReply);
}

}  // namespace
}  // namespace tavrin
