// Injection, motion, locks, raw reports and transfers through the C
// exports, on a session over the simulator's in-process transport: the
// frames the box receives, the argument checks, the desired-state record
// and its undo when a write fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capi/convert_transfer.h"
#include "capi/device_handle.h"
#include "device/inject.h"
#include "device/locks.h"
#include "device/raw.h"
#include "protocol/lock_payload.h"
#include "sim/box.h"
#include "sim/frame.h"
#include "sim/memory_transport.h"
#include "support/eventually.h"
#include "support/last_error.h"
#include "tavrin.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::last_error;

// Wraps a usage as a lock target so the lock tests can pass keys, buttons and media to
// tavrin_device_lock, unlock and scale, which take a TavrinLockTarget.
TavrinLockTarget usage_target(TavrinUsage u) { return tavrin_lock_target_usage(u); }

// A session on a simulated box, with no handshake (so no capability reply
// is recorded and a lock on all buttons covers 5 of them).
class InputSession : public ::testing::Test {
 protected:
  // The log-stream test frees the handle itself and sets dev to nullptr before this runs, so the
  // handle is released once.
  ~InputSession() override { tavrin_device_free(dev); }

  // Payloads of the frames of one type the box has received.
  std::vector<Bytes> sent(FrameType type) const {
    // Collects payloads in the order the box received them, so tests can compare whole sequences,
    // such as the four injection frames.
    std::vector<Bytes> out;
    for (const auto& f : box->frames().of_type(type)) out.push_back(f.payload);
    return out;
  }
  // Expects exactly one frame of the type. On none it returns an empty vector, so the comparison
  // that follows fails instead of reading a missing element.
  Bytes only_sent(FrameType type) const {
    auto all = sent(type);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Bytes{} : all.back();
  }
  // Table-driven tests clear the box between cases so that each case sees only its own frames.
  void forget_frames() { box->clear_frames(); }
  // Frames of the kinds this family sends (the link's own queries aside).
  std::size_t input_frames() const {
    // Counts every frame of the five input kinds. The refusal tests use it to prove nothing went
    // out, and the cursor test uses it to show a Y frame was never attempted.
    std::size_t n = 0;
    for (FrameType t : {FrameType::Inject, FrameType::Motion, FrameType::Lock, FrameType::Raw,
                        FrameType::Transfer}) {
      n += sent(t).size();
    }
    return n;
  }

  // The link's record of held overrides and locks, which tests read through the returned Locked
  // wrapper with ->.
  Locked<DesiredState> desired() const { return dev->device.link().desired(); }

  // Members are built in declaration order: the transport needs the box and the device needs the
  // transport, so these three lines must stay in this order.
  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  std::shared_ptr<sim::MemoryTransport> transport = sim::make_memory_transport(box);
  TavrinDevice* dev = new TavrinDevice{Device::from_transport(transport)};
};

// ---- injection ----

TEST_F(InputSession, InjectionFramesCarryClassIdAndAction) {
  // An inject payload is class, 16-bit id little-endian, action. Key 0x1E pressed gives {0x01,
  // 0x1E, 0x00, 0x01}. Media 0xE9 force-released gives class 2 and action 2. Soft release is
  // action 0.
  ASSERT_EQ(tavrin_device_press(dev, tavrin_usage_key(0x1E)), TAVRIN_OK) << last_error();
  ASSERT_EQ(tavrin_device_force_release(dev, tavrin_usage_media(0x00E9)), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_inject(dev, tavrin_usage_button(2), TAVRIN_ACTION_PRESS), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_soft_release(dev, tavrin_usage_button(2)), TAVRIN_OK);
  EXPECT_EQ(sent(FrameType::Inject), (std::vector<Bytes>{{0x01, 0x1E, 0x00, 0x01},
                                                         {0x02, 0xE9, 0x00, 0x02},
                                                         {0x00, 0x02, 0x00, 0x01},
                                                         {0x00, 0x02, 0x00, 0x00}}));
  // Each entry is (class, id) then action. Button 2 is absent because its soft release cleared it
  // on the box. The key stays held at 1 and the media stays force-released at 2.
  EXPECT_EQ(box->held_usages(), (sim::InputRecord::Overrides{{{1, 0x1E}, 1}, {{2, 0xE9}, 2}}));
}

TEST_F(InputSession, OverridesFollowPressAndRelease) {
  const TavrinUsage b = tavrin_usage_button(1);
  ASSERT_EQ(tavrin_device_press(dev, b), TAVRIN_OK);
  // A soft release removes the usage from the record entirely.
  ASSERT_EQ(tavrin_device_soft_release(dev, b), TAVRIN_OK);
  EXPECT_TRUE(desired()->held().empty());
  ASSERT_EQ(tavrin_device_press(dev, b), TAVRIN_OK);
  // A force release replaces the Press row with a ForceRelease row instead of removing it.
  ASSERT_EQ(tavrin_device_force_release(dev, b), TAVRIN_OK);
  EXPECT_EQ(desired()->held(),
            (std::vector<std::pair<Usage, Action>>{{Usage::button(1), Action::ForceRelease}}));
}

TEST_F(InputSession, InjectionKeepsItsOverrideWhenTheWriteFails) {
  // Makes only the next transport write fail, so the single inject frame is lost.
  transport->fail_next_writes(1);
  EXPECT_EQ(tavrin_device_press(dev, tavrin_usage_media(256)), TAVRIN_ERR_IO);
  // rfind with position 0 checks the message starts with the prefix.
  EXPECT_EQ(last_error().rfind("io error: ", 0), 0u) << last_error();
  EXPECT_TRUE(sent(FrameType::Inject).empty());
  // The override stays recorded even though nothing reached the box. Failed lock writes, by
  // contrast, are rolled back, as AFailedLockWriteRestoresTheRecordExactly shows.
  EXPECT_EQ(desired()->held(),
            (std::vector<std::pair<Usage, Action>>{{Usage::media(256), Action::Press}}));
}

// ---- motion ----

TEST_F(InputSession, MotionFramesAndFlags) {
  // A case is a name for the trace, the export call, and the single Motion payload it must
  // produce.
  struct Case {
    const char* name;
    std::function<TavrinStatus()> call;
    Bytes expected;
  };
  // Cursor payloads are kind 0, x and y as little-endian int16, then a flag byte. Wheel and pan
  // carry one int16 after kinds 1 and 2. The flag byte is timing plus pending times 2: move_axis
  // with timing 1 and pending 2 gives 1 + 4 = 0x05, flush is pending 1 (0x02), discard is pending
  // 2 (0x04). -1 encodes as FF FF and -3 as FD FF.
  const Case cases[] = {
      {"move_rel",
       [&] { return tavrin_device_move_rel(dev, -1, 2); },
       {0x00, 0xFF, 0xFF, 0x02, 0x00, 0x00}},
      {"move_rel_now",
       [&] { return tavrin_device_move_rel_now(dev, -1, 2); },
       {0x00, 0xFF, 0xFF, 0x02, 0x00, 0x01}},
      {"wheel", [&] { return tavrin_device_wheel(dev, 4); }, {0x01, 0x04, 0x00, 0x00}},
      {"wheel_now", [&] { return tavrin_device_wheel_now(dev, -3); }, {0x01, 0xFD, 0xFF, 0x01}},
      {"pan", [&] { return tavrin_device_pan(dev, 5); }, {0x02, 0x05, 0x00, 0x00}},
      {"pan_now", [&] { return tavrin_device_pan_now(dev, -2); }, {0x02, 0xFE, 0xFF, 0x01}},
      {"flush",
       [&] { return tavrin_device_flush_motion(dev); },
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x02}},
      {"discard",
       [&] { return tavrin_device_discard_motion(dev); },
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x04}},
      {"move_axis pan",
       [&] { return tavrin_device_move_axis(dev, tavrin_motion_pan(7), 1, 2); },
       {0x02, 0x07, 0x00, 0x05}},
      {"move_axis cursor",
       [&] { return tavrin_device_move_axis(dev, tavrin_motion_cursor(3, -4), 0, 1); },
       {0x00, 0x03, 0x00, 0xFC, 0xFF, 0x02}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the box before each case so only_sent sees just that case's frame.
    forget_frames();
    ASSERT_EQ(c.call(), TAVRIN_OK) << last_error();
    EXPECT_EQ(only_sent(FrameType::Motion), c.expected);
  }
  // Motion never enters the desired-state record; only injections and locks do.
  EXPECT_TRUE(desired()->is_empty());
}

// ---- argument checks ----

struct CheckCase {
  // The exact last_error text the refusal must leave.
  const char* name;
  std::function<TavrinStatus(TavrinDevice*)> call;
  std::string message;
};

// Each case checks which argument check wins when two are bad. The action beats the handle for
// inject. The null handle beats a bad pending, target or group. The target beats the direction.
TEST_F(InputSession, ArgumentChecksRefuseBeforeAnythingIsRecordedOrSent) {
  // These locals only supply non-null out pointers and valid arguments, so that one chosen
  // argument is the bad one in each case.
  TavrinLocks locks;
  // Starts null, and the final check proves a refused logs call never wrote through it.
  TavrinLogStream* stream = nullptr;
  TavrinTransferResult result;
  const TavrinSetupPacket setup{0x80, 6, 0x100, 0, 18};
  const std::uint8_t two[] = {1, 2};
  const CheckCase cases[] = {
      // The injection action is checked before the handle.
      {"inject action 3, null handle",
       [](TavrinDevice*) { return tavrin_device_inject(nullptr, tavrin_usage_key(4), 3); },
       "invalid injection action"},
      {"inject action 3",
       [](TavrinDevice* d) { return tavrin_device_inject(d, tavrin_usage_key(4), 3); },
       "invalid injection action"},
      {"inject null handle",
       [](TavrinDevice*) { return tavrin_device_inject(nullptr, tavrin_usage_key(256), 1); },
       "null device handle"},
      {"press button 256",
       [](TavrinDevice* d) { return tavrin_device_press(d, tavrin_usage_button(256)); },
       "invalid input value"},
      {"force release class 3",
       [](TavrinDevice* d) {
         // Class 3 is outside the usage classes the exports accept.
         return tavrin_device_force_release(d, TavrinUsage{3, 0, 1});
       },
       "invalid input value"},
      {"soft release null handle",
       [](TavrinDevice*) { return tavrin_device_soft_release(nullptr, tavrin_usage_key(1)); },
       "null device handle"},
      {"move_rel null handle", [](TavrinDevice*) { return tavrin_device_move_rel(nullptr, 1, 1); },
       "null device handle"},
      {"move_axis null handle beats a bad pending",
       [](TavrinDevice*) { return tavrin_device_move_axis(nullptr, tavrin_motion_pan(7), 1, 3); },
       "null device handle"},
      {"move_axis pending 3",
       [](TavrinDevice* d) { return tavrin_device_move_axis(d, tavrin_motion_pan(7), 1, 3); },
       "invalid motion, timing or pending"},
      {"move_axis timing 2",
       [](TavrinDevice* d) { return tavrin_device_move_axis(d, tavrin_motion_pan(7), 2, 0); },
       "invalid motion, timing or pending"},
      {"move_axis kind 3",
       [](TavrinDevice* d) {
         // Motion kind 3 is outside cursor, wheel and pan (kinds 0, 1, 2 in the motion frames).
         return tavrin_device_move_axis(d, TavrinMotion{3, 0, 1, 1, 1, 1}, 0, 0);
       },
       "invalid motion, timing or pending"},
      {"lock null handle beats a bad target",
       [](TavrinDevice*) { return tavrin_device_lock(nullptr, tavrin_lock_target_axis(9), 9); },
       "null device handle"},
      {"lock target 5",
       [](TavrinDevice* d) { return tavrin_device_lock(d, tavrin_lock_target_axis(5), 0); },
       "invalid lock target"},
      {"lock key 256 beats a bad direction",
       [](TavrinDevice* d) {
         // Key 256 is out of range and direction 5 is also bad; the target error is the one
         // reported.
         return tavrin_device_lock(d, usage_target(tavrin_usage_key(256)), 5);
       },
       "invalid lock target"},
      {"unlock direction 5",
       [](TavrinDevice* d) { return tavrin_device_unlock(d, tavrin_lock_target_axis(0), 5); },
       "invalid direction"},
      {"scale direction 255",
       [](TavrinDevice* d) { return tavrin_device_scale(d, tavrin_lock_target_axis(0), 255, 50); },
       "invalid direction"},
      {"lock_all group 5", [](TavrinDevice* d) { return tavrin_device_lock_all(d, 5, 0); },
       "invalid blanket group"},
      {"unlock_all direction 5", [](TavrinDevice* d) { return tavrin_device_unlock_all(d, 0, 5); },
       "invalid direction"},
      {"scale_all null handle",
       [](TavrinDevice*) { return tavrin_device_scale_all(nullptr, 9, 9, 0); },
       "null device handle"},
      {"raw null handle",
       [](TavrinDevice*) { return tavrin_device_raw(nullptr, 1, 1, nullptr, 0); },
       "null device handle"},
      {"raw direction 5", [&](TavrinDevice* d) { return tavrin_device_raw(d, 1, 5, two, 2); },
       "invalid direction"},
      {"raw null bytes", [](TavrinDevice* d) { return tavrin_device_raw(d, 1, 1, nullptr, 2); },
       "null bytes with len > 0"},
      {"transfer null result",
       [&](TavrinDevice* d) { return tavrin_device_transfer(d, 0, setup, nullptr, 0, nullptr); },
       "null pointer"},
      {"transfer null handle",
       [&](TavrinDevice*) {
         return tavrin_device_transfer(nullptr, 0, setup, nullptr, 0, &result);
       },
       "null pointer"},
      {"transfer null out_data",
       [&](TavrinDevice* d) { return tavrin_device_transfer(d, 0, setup, nullptr, 1, &result); },
       "null out_data with out_len > 0"},
      {"transfer_timeout null out_data",
       [&](TavrinDevice* d) {
         return tavrin_device_transfer_timeout(d, 0, setup, nullptr, 1, 10, &result);
       },
       "null out_data with out_len > 0"},
      {"query_locks null out",
       [](TavrinDevice* d) { return tavrin_device_query_locks(d, nullptr); }, "null pointer"},
      {"query_locks null handle",
       [&](TavrinDevice*) { return tavrin_device_query_locks(nullptr, &locks); }, "null pointer"},
      {"logs null out", [](TavrinDevice* d) { return tavrin_device_logs(d, nullptr); },
       "null pointer"},
      {"logs null handle", [&](TavrinDevice*) { return tavrin_device_logs(nullptr, &stream); },
       "null pointer"},
  };
  // Every case must give INVALID_ARGUMENT, its exact message, and a protocol version of 0 for the
  // error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(dev), TAVRIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(last_error(), c.message);
    EXPECT_EQ(tavrin_last_error_proto_ver(), 0);
  }
  // All cases together produced no input frame and recorded nothing.
  EXPECT_EQ(input_frames(), 0u);
  EXPECT_TRUE(desired()->is_empty());
  EXPECT_EQ(stream, nullptr);
}

TEST_F(InputSession, MediaIdsAbove255AreAccepted) {
  ASSERT_EQ(tavrin_device_press(dev, tavrin_usage_media(256)), TAVRIN_OK) << last_error();
  // Media ids use the full 16 bits, so 256 goes out as 0x00 0x01 little-endian. Button 256 is
  // refused by the argument checks.
  EXPECT_EQ(only_sent(FrameType::Inject), (Bytes{0x02, 0x00, 0x01, 0x01}));
}

// ---- locks ----

TEST_F(InputSession, LockFrames) {
  // A case lists every Lock payload expected, because cursor blankets send two frames.
  struct Case {
    const char* name;
    std::function<TavrinStatus()> call;
    std::vector<Bytes> expected;
  };
  const TavrinLockTarget key4 = usage_target(tavrin_usage_key(4));
  // A lock payload is class, id little-endian, direction, scale as little-endian int16. Lock sends
  // scale 0 and unlock scale 100 (0x64). -50 becomes 0xCE 0xFF and -100 becomes 0x9C 0xFF. Axes
  // use class 3 with X 0, Y 1, wheel 2. Whole-class blankets use id 0xFFFF. Media directions 1 and
  // 2 both go out as 0, while the button blanket keeps direction 2.
  const Case cases[] = {
      {"lock key 4", [&] { return tavrin_device_lock(dev, key4, 0); }, {{1, 4, 0, 0, 0, 0}}},
      {"unlock key 4", [&] { return tavrin_device_unlock(dev, key4, 0); }, {{1, 4, 0, 0, 0x64, 0}}},
      {"scale Y -50 positive",
       [&] { return tavrin_device_scale(dev, tavrin_lock_target_axis(TAVRIN_AXIS_Y), 1, -50); },
       {{3, 1, 0, 1, 0xCE, 0xFF}}},
      {"scale X 200 against",
       [&] { return tavrin_device_scale(dev, tavrin_lock_target_axis(TAVRIN_AXIS_X), 4, 200); },
       {{3, 0, 0, 4, 0xC8, 0}}},
      {"media lock negative goes out in Both",
       [&] { return tavrin_device_lock(dev, usage_target(tavrin_usage_media(0xE9)), 2); },
       {{2, 0xE9, 0, 0, 0, 0}}},
      {"button scaled by 50 carries 50",
       [&] { return tavrin_device_scale(dev, usage_target(tavrin_usage_button(3)), 0, 50); },
       {{0, 3, 0, 0, 50, 0}}},
      {"cursor: X then Y",
       [&] { return tavrin_device_lock_all(dev, TAVRIN_BLANKET_CURSOR, 1); },
       {{3, 0, 0, 1, 0, 0}, {3, 1, 0, 1, 0, 0}}},
      {"wheel",
       [&] { return tavrin_device_scale_all(dev, TAVRIN_BLANKET_WHEEL, 3, -100); },
       {{3, 2, 0, 3, 0x9C, 0xFF}}},
      {"all buttons",
       [&] { return tavrin_device_lock_all(dev, TAVRIN_BLANKET_BUTTONS, 2); },
       {{0, 0xFF, 0xFF, 2, 0, 0}}},
      {"all keys",
       [&] { return tavrin_device_unlock_all(dev, TAVRIN_BLANKET_KEYS, 0); },
       {{1, 0xFF, 0xFF, 0, 0x64, 0}}},
      {"all media",
       [&] { return tavrin_device_lock_all(dev, TAVRIN_BLANKET_MEDIA, 1); },
       {{2, 0xFF, 0xFF, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forget_frames();
    ASSERT_EQ(c.call(), TAVRIN_OK) << last_error();
    // Compares the full list so the X-before-Y order of the cursor blanket is checked too.
    EXPECT_EQ(sent(FrameType::Lock), c.expected);
  }
}

TEST_F(InputSession, LocksAreRecordedAsSent) {
  ASSERT_EQ(tavrin_device_scale(dev, usage_target(tavrin_usage_button(3)), 0, 50), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_lock_all(dev, TAVRIN_BLANKET_BUTTONS, 2), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_lock(dev, usage_target(tavrin_usage_media(0xE9)), 2), TAVRIN_OK);
  // Slots holds four values. The button blanket sent with direction 2 leaves 0 only in the second,
  // and the media lock, sent as Both, leaves 0 in the first.
  const auto held = desired()->slots();
  // The blanket replaced the button 3 row; media recorded in Both.
  const std::map<TargetKey, Slots> expected = {
      {TargetKey::whole(Class::Button), Slots{100, 0, 100, 100}},
      {TargetKey::of(Usage::media(0xE9)), Slots{0, 0, 100, 100}},
  };
  EXPECT_EQ(held, expected);
}

TEST_F(InputSession, LockCommandsTheCoreRefuses) {
  struct Case {
    const char* name;
    std::function<TavrinStatus()> call;
    TavrinStatus status;
    std::string message;
  };
  // These are refused with their own statuses, not INVALID_ARGUMENT. Scale must lie in -255..255.
  // Negative scales are refused on one-bit classes 0 and 2. Directions 3 (With) and 4 (Against)
  // are refused for usage targets, though axes accept 4, as in LockFrames.
  const Case cases[] = {
      {"axis scale 300",
       [&] { return tavrin_device_scale(dev, tavrin_lock_target_axis(TAVRIN_AXIS_Y), 0, 300); },
       TAVRIN_ERR_LOCK_SCALE_RANGE,
       "lock scale 300 is outside -255 to 255 (percent of the physical value kept: 0 blocks, "
       "100 passes, above amplifies, negative reverses)"},
      {"scale_all -256",
       [&] { return tavrin_device_scale_all(dev, TAVRIN_BLANKET_CURSOR, 0, -256); },
       TAVRIN_ERR_LOCK_SCALE_RANGE,
       "lock scale -256 is outside -255 to 255 (percent of the physical value kept: 0 blocks, "
       "100 passes, above amplifies, negative reverses)"},
      {"button -1",
       [&] { return tavrin_device_scale(dev, usage_target(tavrin_usage_button(1)), 0, -1); },
       TAVRIN_ERR_LOCK_SCALE_REVERSE,
       "lock scale -1 reverses, but class 0 carries one bit with nothing to reverse; use 0 to "
       "block or 100 to pass"},
      {"all media -5", [&] { return tavrin_device_scale_all(dev, TAVRIN_BLANKET_MEDIA, 0, -5); },
       TAVRIN_ERR_LOCK_SCALE_REVERSE,
       "lock scale -5 reverses, but class 2 carries one bit with nothing to reverse; use 0 to "
       "block or 100 to pass"},
      {"button With",
       [&] { return tavrin_device_lock(dev, usage_target(tavrin_usage_button(1)), 3); },
       TAVRIN_ERR_DIRECTION_BEFORE_BEARING,
       "With is measured against the bearing at emit time, which a button lock is addressed "
       "before; use Both, Positive or Negative"},
      {"all keys Against", [&] { return tavrin_device_lock_all(dev, TAVRIN_BLANKET_KEYS, 4); },
       TAVRIN_ERR_DIRECTION_BEFORE_BEARING,
       "Against is measured against the bearing at emit time, which a key lock is addressed "
       "before; use Both, Positive or Negative"},
      {"media With",
       [&] { return tavrin_device_unlock(dev, usage_target(tavrin_usage_media(1)), 3); },
       TAVRIN_ERR_DIRECTION_BEFORE_BEARING,
       "With is measured against the bearing at emit time, which a media lock is addressed "
       "before; use Both, Positive or Negative"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.status);
    EXPECT_EQ(last_error(), c.message);
  }
  // None of the refused commands reached the box or the record.
  EXPECT_TRUE(sent(FrameType::Lock).empty());
  EXPECT_TRUE(desired()->is_empty());
}

TEST_F(InputSession, AFailedLockWriteRestoresTheRecordExactly) {
  // A blanket on the buttons, two media locks and an axis scale.
  ASSERT_EQ(tavrin_device_lock_all(dev, TAVRIN_BLANKET_BUTTONS, 0), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_lock(dev, usage_target(tavrin_usage_media(0xE9)), 0), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_lock(dev, usage_target(tavrin_usage_media(0xCD)), 0), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_scale(dev, tavrin_lock_target_axis(0), 1, 40), TAVRIN_OK);
  // Snapshots both the slot map and the media order so each failed case can be checked against the
  // exact prior record.
  const auto slots_before = desired()->slots();
  const auto media_before = desired()->media_order();
  forget_frames();

  struct Case {
    const char* name;
    std::function<TavrinStatus()> call;
  };
  const Case cases[] = {
      // Would split the button blanket into five rows.
      {"unlock button 2",
       [&] { return tavrin_device_unlock(dev, usage_target(tavrin_usage_button(2)), 0); }},
      // Would drop 0xE9 from the media order.
      {"unlock media E9",
       [&] { return tavrin_device_unlock(dev, usage_target(tavrin_usage_media(0xE9)), 0); }},
      {"lock media 0x10",
       [&] { return tavrin_device_lock(dev, usage_target(tavrin_usage_media(0x10)), 0); }},
      {"scale X against",
       [&] { return tavrin_device_scale(dev, tavrin_lock_target_axis(0), 4, -7); }},
      // The first (X) fails, so Y is never sent nor recorded.
      {"cursor", [&] { return tavrin_device_unlock_all(dev, TAVRIN_BLANKET_CURSOR, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Re-armed inside the loop because each case uses up its one failing write.
    transport->fail_next_writes(1);
    EXPECT_EQ(c.call(), TAVRIN_ERR_IO);
    EXPECT_EQ(desired()->slots(), slots_before);
    EXPECT_EQ(desired()->media_order(), media_before);
  }
  // No case's frame reached the box, yet the record still matched after each.
  EXPECT_TRUE(sent(FrameType::Lock).empty());
}

TEST_F(InputSession, CursorStopsAfterAFailedX) {
  transport->fail_next_writes(1);
  // The blanket sends X first; that write takes the single failure and the call returns IO.
  EXPECT_EQ(tavrin_device_lock_all(dev, TAVRIN_BLANKET_CURSOR, 0), TAVRIN_ERR_IO);
  EXPECT_TRUE(sent(FrameType::Lock).empty());
  // The failure was used up by X; had Y been attempted it would be here.
  ASSERT_EQ(tavrin_device_move_rel(dev, 1, 1), TAVRIN_OK);
  // Exactly one frame, the motion frame, so no Y lock was sent after X failed.
  EXPECT_EQ(input_frames(), 1u);
}

// Re-sending the record's held_locks into a fresh box rebuilds the same lock
// table as the original commands did: the re-send order and the button
// expansion are right.
TEST_F(InputSession, HeldLocksRebuildTheTableOnAFreshBox) {
  // An ASSERT inside a void lambda returns only from the lambda. A refused command marks the test
  // failed but the remaining commands still run.
  const auto lock = [&](TavrinLockTarget t, std::uint8_t dir, std::int16_t scale) {
    ASSERT_EQ(tavrin_device_scale(dev, t, dir, scale), TAVRIN_OK) << last_error();
  };
  const auto all = [&](std::uint8_t group, std::uint8_t dir, std::int16_t scale) {
    ASSERT_EQ(tavrin_device_scale_all(dev, group, dir, scale), TAVRIN_OK) << last_error();
  };
  // The sequence layers blankets over single locks and single locks over blankets for buttons,
  // media and keys. It also relocks key 5 and then passes it with scale 100, and stacks X
  // directions before a cursor blanket of -255. This exercises replacement and expansion in the
  // record.
  lock(usage_target(tavrin_usage_button(7)), 1, 0);
  all(TAVRIN_BLANKET_BUTTONS, 1, 0);
  all(TAVRIN_BLANKET_BUTTONS, 2, 0);
  lock(usage_target(tavrin_usage_button(2)), 1, 100);
  lock(usage_target(tavrin_usage_button(3)), 2, 50);
  lock(usage_target(tavrin_usage_media(0xE9)), 0, 0);
  lock(usage_target(tavrin_usage_media(0xCD)), 0, 0);
  all(TAVRIN_BLANKET_MEDIA, 0, 0);
  all(TAVRIN_BLANKET_KEYS, 0, 0);
  lock(usage_target(tavrin_usage_key(4)), 2, 0);
  lock(usage_target(tavrin_usage_key(5)), 0, 0);
  lock(usage_target(tavrin_usage_key(5)), 0, 100);
  lock(tavrin_lock_target_axis(TAVRIN_AXIS_X), 1, 150);
  lock(tavrin_lock_target_axis(TAVRIN_AXIS_X), 2, -20);
  lock(tavrin_lock_target_axis(TAVRIN_AXIS_X), 3, 60);
  all(TAVRIN_BLANKET_CURSOR, 0, -255);
  lock(tavrin_lock_target_axis(TAVRIN_AXIS_Y), 4, 30);
  all(TAVRIN_BLANKET_WHEEL, 2, 0);
  // The box's lock table after the original commands is the reference.
  const auto original = box->lock_entries();
  ASSERT_FALSE(original.empty());

  sim::Box fresh;
  // Each held lock is encoded as a Lock frame with sequence 0 and fed straight to the fresh box,
  // bypassing any session.
  for (const LockCommand& c : desired()->held_locks()) {
    fresh.feed(sim::encode_frame(static_cast<std::uint8_t>(FrameType::Lock), 0,
                                 lock_payload(c.key, c.direction, c.scale)));
  }
  EXPECT_EQ(fresh.lock_entries(), original);
}

TEST_F(InputSession, QueryLocksFillsTheWholeRecord) {
  ASSERT_EQ(tavrin_device_scale(dev, tavrin_lock_target_axis(TAVRIN_AXIS_Y), 1, -50), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_lock_all(dev, TAVRIN_BLANKET_KEYS, 0), TAVRIN_OK);
  TavrinLocks locks;
  // Filling with 0xAB exposes any field the query leaves unwritten.
  std::memset(&locks, 0xAB, sizeof locks);
  ASSERT_EQ(tavrin_device_query_locks(dev, &locks), TAVRIN_OK) << last_error();
  ASSERT_EQ(locks.count, 2);
  // Keys come first although Y was locked first. whole_class 1 marks the blanket rather than one
  // key.
  EXPECT_EQ(locks.entries[0].target.target, TAVRIN_LOCK_TARGET_USAGE);
  EXPECT_EQ(locks.entries[0].target.usage.usage_class, TAVRIN_CLASS_KEY);
  EXPECT_EQ(locks.entries[0].whole_class, 1);
  EXPECT_EQ(locks.entries[1].target.target, TAVRIN_AXIS_Y);
  EXPECT_EQ(locks.entries[1].direction, TAVRIN_DIRECTION_POSITIVE);
  EXPECT_EQ(locks.entries[1].scale, -50);
  // Entries past count are filled too, with scale 100 and target 0, instead of keeping the 0xAB
  // pattern.
  EXPECT_EQ(locks.entries[2].scale, 100);
  EXPECT_EQ(locks.entries[255].target.target, 0);
  // Key 9 was never locked alone; it counts as locked through the key blanket.
  EXPECT_TRUE(tavrin_locks_is_locked(&locks, usage_target(tavrin_usage_key(9)), 0));
  EXPECT_EQ(tavrin_locks_scale_of(&locks, tavrin_lock_target_axis(TAVRIN_AXIS_Y), 0), -50);
}

TEST_F(InputSession, MalformedLocksRepliesFailAndLeaveTheRecord) {
  TavrinLocks locks;
  std::memset(&locks, 0xAB, sizeof locks);
  const TavrinLocks before = locks;
  box->override_reply(6, Bytes{6, 2, 3, 0, 0, 0, 0, 0});  // promises two entries, holds one
  // A reply whose entries fall short of its count is rejected as no valid reply.
  EXPECT_EQ(tavrin_device_query_locks(dev, &locks), TAVRIN_ERR_NO_VALID_REPLY);
  // The caller's record is byte-for-byte unchanged on that failure.
  EXPECT_EQ(std::memcmp(&locks, &before, sizeof locks), 0);

  box->override_reply(6, Bytes{6, 2, 3, 7, 0, 0, 0, 0, 3, 1, 0, 0, 0, 0});  // axis 7 skipped
  ASSERT_EQ(tavrin_device_query_locks(dev, &locks), TAVRIN_OK);
  // The reply holds two entries but only the Y entry is kept; the query still succeeds.
  EXPECT_EQ(locks.count, 1);
  EXPECT_EQ(locks.entries[0].target.target, TAVRIN_AXIS_Y);
}

// ---- raw reports ----

TEST_F(InputSession, RawReports) {
  const std::uint8_t report[] = {0x01, 0x02};
  // Raw payload is endpoint, direction, data. Endpoint 0x81 with direction 1 goes out as 0x01 0x01
  // followed by the two bytes, so the endpoint's high bit is not sent.
  ASSERT_EQ(tavrin_device_raw(dev, 0x81, 1, report, 2), TAVRIN_OK) << last_error();
  // Zero length with null bytes is accepted and sends only the two header bytes.
  ASSERT_EQ(tavrin_device_raw(dev, 3, 2, nullptr, 0), TAVRIN_OK) << last_error();
  EXPECT_EQ(sent(FrameType::Raw), (std::vector<Bytes>{{0x01, 0x01, 0x01, 0x02}, {0x03, 0x02}}));

  EXPECT_EQ(tavrin_device_raw(dev, 1, 0, report, 2), TAVRIN_ERR_RAW_DIRECTION);
  EXPECT_EQ(last_error(),
            "raw injection needs one endpoint flow, Direction::IN or Direction::OUT; Both is "
            "neither");
  EXPECT_EQ(tavrin_device_raw(dev, 1, 3, report, 2), TAVRIN_ERR_DIRECTION_BEFORE_BEARING);
  EXPECT_EQ(last_error(),
            "With is measured against the bearing at emit time, which a raw endpoint is "
            "addressed before; use Both, Positive or Negative");
  const std::vector<std::uint8_t> big(511, 0x55);
  // 510 data bytes plus the 2-byte header fill the 512-byte frame limit; 511 exceeds it.
  EXPECT_EQ(tavrin_device_raw(dev, 1, 1, big.data(), 510), TAVRIN_OK);
  EXPECT_EQ(tavrin_device_raw(dev, 1, 1, big.data(), 511), TAVRIN_ERR_PAYLOAD_TOO_LONG);
  // Two frames from the start plus the 510-byte one; the refused calls sent nothing.
  EXPECT_EQ(sent(FrameType::Raw).size(), 3u);
}

// ---- control transfers ----

TEST_F(InputSession, TransferSendsSetupAndDataAndReturnsTheReply) {
  // Status 0x05 and two bytes are what the box returns for the next transfer.
  box->set_transfer_reply(0x05, Bytes{0xDE, 0xAD});
  const TavrinSetupPacket setup{0x21, 0x09, 0x0200, 0x0001, 2};
  const std::uint8_t data[] = {0x11, 0x22};
  TavrinTransferResult result;
  std::memset(&result, 0xAB, sizeof result);
  ASSERT_EQ(tavrin_device_transfer(dev, 7, setup, data, 2, &result), TAVRIN_OK) << last_error();
  // Transfer payload is selector 7, request type, request, then value, index and length as
  // little-endian 16-bit fields, then the data. That makes a 9-byte header before 0x11 0x22.
  EXPECT_EQ(only_sent(FrameType::Transfer),
            (Bytes{7, 0x21, 0x09, 0x00, 0x02, 0x01, 0x00, 0x02, 0x00, 0x11, 0x22}));
  EXPECT_EQ(result.status, 0x05);
  EXPECT_EQ(result.reserved, 0xAB);  // never written
  ASSERT_EQ(result.len, 2);
  EXPECT_EQ(result.data[0], 0xDE);
  EXPECT_EQ(result.data[1], 0xAD);
  // Result bytes past len are zero-filled, not left at 0xAB.
  for (std::size_t i = 2; i < sizeof result.data; ++i) ASSERT_EQ(result.data[i], 0) << i;
}

TEST_F(InputSession, ATransferReplyOfOnlyTheSelectorIsStatus252) {
  // A silent box does not answer on its own, so the test can send a hand-made reply.
  box->set_silent(true);
  TavrinTransferResult result{};
  // Initialised to a status the call should not return, so a thread that never set it shows up;
  // join happens before it is read.
  TavrinStatus status = TAVRIN_ERR_INTERNAL;
  std::thread caller([&] {
    status =
        tavrin_device_transfer(dev, 9, TavrinSetupPacket{0x80, 6, 0, 0, 4}, nullptr, 0, &result);
  });
  ASSERT_TRUE(testing::eventually([&] { return !sent(FrameType::Transfer).empty(); }));
  // The reply must carry the request's sequence number to be matched to it.
  const std::uint8_t seq = box->frames().of_type(FrameType::Transfer).front().seq;
  const std::uint8_t selector_only[] = {9};
  // The payload holds only the selector byte, with no status or data.
  box->send_frame(static_cast<std::uint8_t>(FrameType::TransferReply), seq, selector_only);
  caller.join();
  EXPECT_EQ(status, TAVRIN_OK) << last_error();
  // The call succeeds and reports status 252 with no data.
  EXPECT_EQ(result.status, 252);
  EXPECT_EQ(result.len, 0);
}

TEST_F(InputSession, TransferTimeoutIsTheCallersAndFailsWithTimeout) {
  box->set_silent(true);
  TavrinTransferResult result;
  std::memset(&result, 0xAB, sizeof result);
  const auto start = std::chrono::steady_clock::now();
  // A 100 ms caller timeout on a box that never answers.
  EXPECT_EQ(tavrin_device_transfer_timeout(dev, 0, TavrinSetupPacket{0x80, 6, 0, 0, 4}, nullptr, 0,
                                           100, &result),
            TAVRIN_ERR_TIMEOUT);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows the call waited; the upper one shows the caller's value was used and not
  // the default.
  EXPECT_GE(waited, 90ms);
  EXPECT_LT(waited, 1400ms);  // well short of the 1.5 s default
  EXPECT_EQ(result.status, 0xAB);
  // The timed-out request is no longer pending on the link.
  EXPECT_EQ(dev->device.link().pending_count(), 0u);
}

// Lengths far past the frame limit, up to SIZE_MAX, are refused as too long
// before anything is built or sent; the data pointer is never read.
TEST_F(InputSession, HugeLengthsAreTooLongNotAnInternalFault) {
  const std::uint8_t one[] = {0x01};
  TavrinTransferResult result;
  std::memset(&result, 0xAB, sizeof result);
  const TavrinSetupPacket setup{0x21, 0x09, 0, 0, 0};
  // 504 is included because 504 plus the 9-byte transfer header exceeds 512, while 504 raw bytes
  // would still fit.
  for (const std::size_t len : {std::size_t{504}, std::size_t{1} << 40, SIZE_MAX - 1, SIZE_MAX}) {
    SCOPED_TRACE(len);
    // Raw is only checked above 510, where its 2-byte header makes it too long.
    if (len > 510) {
      EXPECT_EQ(tavrin_device_raw(dev, 1, 1, one, len), TAVRIN_ERR_PAYLOAD_TOO_LONG);
      EXPECT_EQ(last_error(), "frame payload too long (max 512 bytes)");
    }
    EXPECT_EQ(tavrin_device_transfer(dev, 0, setup, one, len, &result),
              TAVRIN_ERR_PAYLOAD_TOO_LONG);
    EXPECT_EQ(last_error(), "frame payload too long (max 512 bytes)");
    EXPECT_EQ(tavrin_device_transfer_timeout(dev, 0, setup, one, len, 10, &result),
              TAVRIN_ERR_PAYLOAD_TOO_LONG);
  }
  EXPECT_EQ(result.status, 0xAB);  // untouched on failure
  EXPECT_TRUE(sent(FrameType::Raw).empty());
  EXPECT_TRUE(sent(FrameType::Transfer).empty());
  // The direction checks still come first.
  EXPECT_EQ(tavrin_device_raw(dev, 1, 0, one, SIZE_MAX), TAVRIN_ERR_RAW_DIRECTION);
}

TEST_F(InputSession, TheLargestTransferThatFitsIsSent) {
  box->set_transfer_reply(0x00, Bytes{});
  // 503 data bytes plus the 9-byte header make exactly 512.
  const std::vector<std::uint8_t> data(503, 0x77);
  TavrinTransferResult result;
  ASSERT_EQ(tavrin_device_transfer(dev, 1, TavrinSetupPacket{0x21, 9, 0, 0, 503}, data.data(),
                                   data.size(), &result),
            TAVRIN_OK)
      << last_error();
  EXPECT_EQ(only_sent(FrameType::Transfer).size(), 512u);
}

TEST(TransferResultRecord, DataBeyond512BytesIsDropped) {
  // Status 1 with 600 bytes of data.
  TransferResult r{1, Bytes(600, 0x5A)};
  TavrinTransferResult out;
  capi::write_transfer_result(r, out);
  // Only the first 512 bytes fit the result record; the last kept byte is still data.
  EXPECT_EQ(out.len, 512);
  EXPECT_EQ(out.data[511], 0x5A);
}

// ---- log streams of a session ----

TEST_F(InputSession, LogStreamsOutliveTheSessionAndThenReportItGone) {
  TavrinLogStream* stream = nullptr;
  ASSERT_EQ(tavrin_device_logs(dev, &stream), TAVRIN_OK);
  box->send_log(1, "hi");
  TavrinLogLine line;
  // Waits up to 2000 ms for the first line.
  ASSERT_TRUE(tavrin_log_stream_recv_timeout(stream, 2000, &line));
  EXPECT_EQ(line.level, 1);
  EXPECT_STREQ(line.text, "hi");

  box->send_log(4, "bye");
  // Waits until "bye" sits in the link's log queue, so it is queued before the session ends.
  ASSERT_TRUE(testing::eventually([&] { return dev->device.link().log_queue()->size() == 1; }));
  tavrin_device_free(dev);  // the last device handle: the session ends
  // Cleared so the fixture's destructor does not free the handle again.
  dev = nullptr;
  // A line queued before the session ended is still delivered.
  ASSERT_EQ(tavrin_log_stream_recv(stream, &line), TAVRIN_OK);
  EXPECT_STREQ(line.text, "bye");
  // After the queue drains, the stream reports the session gone.
  EXPECT_EQ(tavrin_log_stream_recv(stream, &line), TAVRIN_ERR_DISCONNECTED);
  EXPECT_EQ(last_error(), "device disconnected");
  tavrin_log_stream_free(stream);
}

}  // namespace
}  // namespace tavrin
