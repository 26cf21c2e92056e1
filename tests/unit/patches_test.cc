// Patches through the C exports on a simulated box: the stage frame, the
// section and length limits, apply and clear with the opt-in and the
// fast-poll window, and the staged set read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/patches.h"
#include "support/last_error.h"
#include "support/sim_session.h"
#include "util/timings.h"

namespace tavrin {
namespace {

using testing::last_error;

// data_len is taken from the full vector size, but at most 512 bytes are copied, so a test can
// declare more bytes than the record holds.
TavrinPatch c_patch(uint8_t section, std::vector<uint8_t> data, uint16_t param16 = 0) {
  TavrinPatch p{};
  p.section = section;
  p.param16 = param16;
  p.data_len = static_cast<uint16_t>(data.size());
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 512), p.data);
  return p;
}

class Patches : public testing::SimSession {
 protected:
  // The fast-poll window is open while the link's restart watch reports fast polling.
  bool window_open() const { return device().link().restart_watch().fast_polling(); }
};

TEST_F(Patches, StageFrame) {
  TavrinPatch p = c_patch(2, {0xAA, 0xBB}, 0x0010);
  p.param2 = 1;
  ASSERT_EQ(tavrin_device_set_patch(dev, &p), TAVRIN_OK) << last_error();
  // The frame is section, param1, param2, param16 low then high byte, then data: section 2, param1
  // 0, param2 1 and 0x0010 give 02 00 01 10 00 before AA BB.
  EXPECT_EQ(sent(FrameType::Patch),
            (std::vector<Bytes>{{0x02, 0x00, 0x01, 0x10, 0x00, 0xAA, 0xBB}}));
  EXPECT_FALSE(window_open());  // staging opens no window
  EXPECT_TRUE(desired()->is_empty());  // nor is anything recorded
  ASSERT_EQ(box->staged_patches().size(), 1u);
  EXPECT_EQ(box->staged_patches()[0].data, (Bytes{0xAA, 0xBB}));
}

TEST_F(Patches, ArgumentChecks) {
  // Section 5 is rejected, while sections 0 to 4 are accepted in the other tests.
  const TavrinPatch bad = c_patch(5, {});
  EXPECT_EQ(tavrin_device_set_patch(dev, &bad), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "invalid patch section");
  // set_patch reports a null device as "null pointer", but apply and clear report "null device
  // handle".
  EXPECT_EQ(tavrin_device_set_patch(nullptr, &bad), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null pointer");
  EXPECT_EQ(tavrin_device_set_patch(dev, nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null pointer");
  EXPECT_EQ(tavrin_device_apply_patch(nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null device handle");
  EXPECT_EQ(tavrin_device_clear_patch(nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null device handle");
  TavrinPatchSet set;
  EXPECT_EQ(tavrin_device_query_patches(nullptr, &set), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null pointer");
  EXPECT_EQ(tavrin_device_query_patch_entry(dev, 0, nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null pointer");
  // Every rejected call fails before anything reaches the box.
  EXPECT_TRUE(box->received().empty());
}

TEST_F(Patches, DataLengthLimits) {
  // 600 declared bytes are taken as 512, which no frame carries.
  TavrinPatch p = c_patch(1, std::vector<uint8_t>(512, 0x11));
  p.data_len = 600;
  EXPECT_EQ(tavrin_device_set_patch(dev, &p), TAVRIN_ERR_PAYLOAD_TOO_LONG);
  p.data_len = 508;
  // A frame is 5 header bytes plus data, so 508 data bytes make 513 and are refused, and the 600
  // declared above, taken as 512, make 517.
  EXPECT_EQ(tavrin_device_set_patch(dev, &p), TAVRIN_ERR_PAYLOAD_TOO_LONG);
  EXPECT_TRUE(sent(FrameType::Patch).empty());
  p.data_len = 507;
  ASSERT_EQ(tavrin_device_set_patch(dev, &p), TAVRIN_OK) << last_error();
  ASSERT_EQ(sent(FrameType::Patch).size(), 1u);
  // 507 data bytes plus the 5-byte header give exactly 512.
  EXPECT_EQ(sent(FrameType::Patch)[0].size(), 512u);
}

TEST_F(Patches, ApplyNeedsTheOptInAndOpensNoWindowWithout) {
  // With the box reporting the opt-in off, apply checks it first and refuses without sending 0xFE.
  allow_imperfect(false);
  EXPECT_EQ(tavrin_device_apply_patch(dev), TAVRIN_ERR_IMPERFECT_CLONE_OFF);
  EXPECT_EQ(last_error(),
            "advanced control (§3.14) needs the imperfect-clone opt-in, which the box reports "
            "off; call allow_imperfect_clones(true) first");
  EXPECT_TRUE(sent(FrameType::Patch).empty());
  EXPECT_FALSE(window_open());
  // No window deadline is recorded either, not just no fast polling.
  EXPECT_FALSE(device().link().restart_watch().state().until.has_value());

  // Clearing needs no opt-in.
  ASSERT_EQ(tavrin_device_clear_patch(dev), TAVRIN_OK) << last_error();
  // Clear is the single byte 0xFF and opens the fast-poll window; apply, below, sends 0xFE.
  EXPECT_EQ(sent(FrameType::Patch), (std::vector<Bytes>{{0xFF}}));
  EXPECT_TRUE(window_open());
}

TEST_F(Patches, ApplyWithTheOptInOpensTheWindowAndSends) {
  allow_imperfect(true);
  const TavrinPatch p = c_patch(0, {1, 2, 3});
  ASSERT_EQ(tavrin_device_set_patch(dev, &p), TAVRIN_OK);
  // The time is read before apply, so the recorded deadline must be at least kFastPollWindow past
  // it.
  const auto before = SteadyClock::now();
  ASSERT_EQ(tavrin_device_apply_patch(dev), TAVRIN_OK) << last_error();
  EXPECT_EQ(sent(FrameType::Patch).back(), Bytes{0xFE});
  // Staging sends no query, so the single {9, 0} query comes from apply's opt-in check.
  EXPECT_EQ(queries(), (std::vector<Bytes>{{9, 0}}));
  const auto until = device().link().restart_watch().state().until;
  ASSERT_TRUE(until.has_value());
  EXPECT_GE(*until, before + kFastPollWindow);
  EXPECT_TRUE(box->patches_applied());
}

TEST_F(Patches, AFailedOptInQueryIsReturned) {
  // A silent box makes the opt-in query time out, and apply returns that timeout with no window
  // and no frame.
  box->set_silent(true);
  EXPECT_EQ(tavrin_device_apply_patch(dev), TAVRIN_ERR_TIMEOUT);
  EXPECT_FALSE(window_open());
  EXPECT_TRUE(sent(FrameType::Patch).empty());
}

TEST_F(Patches, SetAndEntryQueries) {
  TavrinPatch first = c_patch(3, {0xDE, 0xAD, 0xBE, 0xEF}, 0x1234);
  first.param1 = 7;
  first.param2 = 8;
  const TavrinPatch second = c_patch(4, {});
  ASSERT_EQ(tavrin_device_set_patch(dev, &first), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_set_patch(dev, &second), TAVRIN_OK);

  TavrinPatchSet set;
  // The 0xCC fill shows any field the query leaves unwritten.
  std::memset(&set, 0xCC, sizeof set);
  ASSERT_EQ(tavrin_device_query_patches(dev, &set), TAVRIN_OK) << last_error();
  // With two staged patches every flag is false, in contrast with the twenty-entry reply below.
  EXPECT_FALSE(set.flags[0] || set.flags[1] || set.flags[2] || set.flags[3]);
  ASSERT_EQ(set.count, 2);
  EXPECT_EQ(set.entries[0].section, 3);
  EXPECT_EQ(set.entries[0].param1, 7);
  EXPECT_EQ(set.entries[0].param2, 8);
  EXPECT_EQ(set.entries[0].reserved, 0);
  EXPECT_EQ(set.entries[0].param16, 0x1234);
  EXPECT_EQ(set.entries[0].value, 4);  // the simulator reports the data length
  const TavrinPatchEntry zero{};
  // Slots past count are zeroed, not left with the fill bytes.
  EXPECT_EQ(std::memcmp(&set.entries[2], &zero, sizeof zero), 0);

  TavrinPatch out;
  std::memset(&out, 0xCC, sizeof out);
  ASSERT_EQ(tavrin_device_query_patch_entry(dev, 0, &out), TAVRIN_OK) << last_error();
  EXPECT_EQ(out.reserved, 0xCC);  // left as it was
  out.reserved = first.reserved;
  // Apart from reserved, the read-back patch matches the staged one byte for byte, data and
  // data_len included.
  EXPECT_EQ(std::memcmp(&out, &first, sizeof out), 0);
  // Index 9 is past the two staged patches, so the box gives no valid reply.
  EXPECT_EQ(tavrin_device_query_patch_entry(dev, 9, &out), TAVRIN_ERR_NO_VALID_REPLY);
}

TEST_F(Patches, SetReplyOfTwentyEntriesGivesSixteen) {
  Bytes reply{14, 0x0F, 20};
  // The reply is id 14, 0x0F, a count of 20, then twenty 7-byte entries with section 1 and param1
  // i.
  for (uint8_t i = 0; i < 20; ++i) reply.insert(reply.end(), {1, i, 0, 0, 0, 0, 0});
  box->override_reply(14, reply);
  TavrinPatchSet set{};
  ASSERT_EQ(tavrin_device_query_patches(dev, &set), TAVRIN_OK) << last_error();
  // Only 16 entries fit the set; the first sixteen are kept, so the last has param1 15.
  EXPECT_EQ(set.count, 16);
  EXPECT_EQ(set.entries[15].param1, 15);
  EXPECT_TRUE(set.flags[0] && set.flags[1] && set.flags[2] && set.flags[3]);
}

TEST_F(Patches, ClearEmptiesTheBoxAndRestartForgetsStagedPatches) {
  allow_imperfect(true);
  const TavrinPatch p = c_patch(1, {9});
  ASSERT_EQ(tavrin_device_set_patch(dev, &p), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_clear_patch(dev), TAVRIN_OK);
  EXPECT_TRUE(box->staged_patches().empty());
  ASSERT_EQ(tavrin_device_set_patch(dev, &p), TAVRIN_OK);
  ASSERT_EQ(tavrin_device_apply_patch(dev), TAVRIN_OK);
  // A box restart drops both the staged patches and their applied state.
  box->restart();
  EXPECT_TRUE(box->staged_patches().empty());
  EXPECT_FALSE(box->patches_applied());
}

}  // namespace
}  // namespace tavrin
