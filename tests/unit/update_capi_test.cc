// The firmware exports: argument checks in their order, the progress
// callback with its user data, the refusal's message in the last error,
// and the slot information record with and without chip 1.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "capi/device_handle.h"
#include "sim/box.h"
#include "sim/memory_transport.h"
#include "support/last_error.h"
#include "tavrin.h"

namespace tavrin {
namespace {

using testing::last_error;

// Each test gets a fresh simulated box behind an in-memory transport and a TavrinDevice created
// with new and released by tavrin_device_free in TearDown.
class FirmwareCapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = new TavrinDevice{Device::from_transport(sim::make_memory_transport(box))};
  }
  void TearDown() override { tavrin_device_free(handle); }

  // The box is shared with the transport, so a test can set faults and read the frames the device
  // sent.
  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  TavrinDevice* handle = nullptr;
};

// User data for record_progress: collects each (sent, total) pair in call order.
struct Calls {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
};

// Declared extern "C" to match the C callback type; casts user_data back to the Calls it was
// given.
extern "C" void record_progress(void* user_data, std::uint64_t sent, std::uint64_t total) {
  static_cast<Calls*>(user_data)->seen.emplace_back(sent, total);
}

// Checks come in a fixed order: target first (target 2 wins even with everything else null), then
// the image (a null image of length 4 and a real one of length 0 both read as empty), then the
// handle. Abort also checks the target before the handle; firmware_info names both a null handle
// and a null out "null pointer". No Update frame reaches the box.
TEST_F(FirmwareCapiTest, ArgumentChecksComeInTheirOrder) {
  const std::uint8_t image[4] = {1, 2, 3, 4};
  EXPECT_EQ(tavrin_device_stage_firmware(nullptr, 2, nullptr, 0, nullptr, nullptr),
            TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "target must be 0 or 1");
  EXPECT_EQ(tavrin_device_stage_firmware(nullptr, 1, nullptr, 4, nullptr, nullptr),
            TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "image is empty");
  EXPECT_EQ(tavrin_device_stage_firmware(handle, 0, image, 0, nullptr, nullptr),
            TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "image is empty");
  EXPECT_EQ(tavrin_device_stage_firmware(nullptr, 0, image, 4, nullptr, nullptr),
            TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null device handle");
  EXPECT_EQ(tavrin_device_abort_update(nullptr, 7), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "target must be 0 or 1");
  EXPECT_EQ(tavrin_device_abort_update(nullptr, 1), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null device handle");
  EXPECT_EQ(tavrin_device_activate_firmware(nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null device handle");
  TavrinFirmwareInfo info;
  EXPECT_EQ(tavrin_device_firmware_info(nullptr, &info), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null pointer");
  EXPECT_EQ(tavrin_device_firmware_info(handle, nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null pointer");
  EXPECT_TRUE(box->frames().of_type(FrameType::Update).empty());
}

TEST_F(FirmwareCapiTest, StagingCallsBackAfterEachWindowAndEmptiesTheLastError) {
  // 40 full chunks of 504 bytes plus 10 more make 41 chunks; with 16 chunks to a window, the
  // callback fires after 16, 32 and all 41 chunks, and the last call reports the full size.
  std::vector<std::uint8_t> image(40 * 504 + 10, 0x3C);
  Calls calls;
  // Leaves a message in the last error, so the empty string after success shows staging clears it.
  tavrin_device_activate_firmware(nullptr);  // leaves a message behind
  ASSERT_EQ(tavrin_device_stage_firmware(handle, 0, image.data(), image.size(), record_progress,
                                         &calls),
            TAVRIN_OK)
      << last_error();
  EXPECT_EQ(last_error(), "");
  const std::uint64_t total = image.size();
  EXPECT_EQ(calls.seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                            {16 * 504, total}, {32 * 504, total}, {total, total}}));
  // Without a callback too.
  ASSERT_EQ(tavrin_device_abort_update(handle, 0), TAVRIN_OK) << last_error();
  ASSERT_EQ(tavrin_device_stage_firmware(handle, 1, image.data(), 100, nullptr, nullptr),
            TAVRIN_OK)
      << last_error();
}

TEST_F(FirmwareCapiTest, RefusalsReadAsTheBoxsReason) {
  // Makes the box refuse the next begin on chip 0 with status 16; the C call then returns
  // TAVRIN_ERR_UPDATE_FAILED with the box's reason in the last error.
  box->update_faults([](sim::UpdateFaults& f) { f.refuse_next[0] = {16, 0}; });
  const std::uint8_t image[4] = {1, 2, 3, 4};
  EXPECT_EQ(tavrin_device_stage_firmware(handle, 0, image, 4, nullptr, nullptr),
            TAVRIN_ERR_UPDATE_FAILED);
  EXPECT_EQ(last_error(), "starting the transfer failed: an update is already open on that chip");
  // Activating with nothing staged is refused by the box and reported the same way.
  EXPECT_EQ(tavrin_device_activate_firmware(handle), TAVRIN_ERR_UPDATE_FAILED);
  EXPECT_EQ(last_error(), "activating failed: nothing is staged");
}

// Both chips configured: chip 0's value arrives as a number, chip 1's as four bytes in
// little-endian order, and the states pass through unchanged.
TEST_F(FirmwareCapiTest, InfoRecordWithBothChips) {
  box->configure_firmware([](sim::FirmwareConfig& c) {
    c.chips[0].value = 0x11223344;
    c.chips[0].state = 7;
    c.chips[1].value = 0xA1B2C3D4;
    c.chips[1].state = 3;
    c.further_value = 0x01020304;
    c.first_flag = true;
  });
  TavrinFirmwareInfo info;
  // The 0xAB fill makes any unwritten field show up.
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(tavrin_device_firmware_info(handle, &info), TAVRIN_OK) << last_error();
  EXPECT_EQ(info.chip0_value, 0x11223344u);
  EXPECT_EQ(info.chip0_state, 7);  // as sent, not clipped
  EXPECT_EQ(info.chip1_present, 1);
  const std::uint8_t chip1_bytes[4] = {0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(std::memcmp(info.chip1_value, chip1_bytes, 4), 0);
  EXPECT_EQ(info.chip1_state, 3);
  EXPECT_EQ(info.further_value, 0x01020304u);
  EXPECT_EQ(info.first_flag, 1);
  EXPECT_EQ(info.second_flag, 0);
}

// With chip 1 absent, present is 0, its value bytes and state take fixed fill values, and reserved
// is zeroed.
TEST_F(FirmwareCapiTest, InfoRecordWithoutChipOne) {
  box->configure_firmware([](sim::FirmwareConfig& c) { c.chips[1].present = false; });
  TavrinFirmwareInfo info;
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(tavrin_device_firmware_info(handle, &info), TAVRIN_OK) << last_error();
  EXPECT_EQ(info.chip1_present, 0);
  const std::uint8_t absent[4] = {0x00, 0x00, 0x00, 0xFF};
  EXPECT_EQ(std::memcmp(info.chip1_value, absent, 4), 0);
  EXPECT_EQ(info.chip1_state, 0xFF);
  EXPECT_EQ(info.reserved, 0);
}

TEST_F(FirmwareCapiTest, MalformedInfoLeavesTheRecordAlone) {
  // A three-byte reply to request 11 is too short to parse.
  box->override_reply(11, {11, 0, 0});
  TavrinFirmwareInfo info;
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(tavrin_device_firmware_info(handle, &info), TAVRIN_ERR_NO_VALID_REPLY);
  // On failure the record keeps its fill byte, so nothing is written.
  EXPECT_EQ(info.chip0_state, 0xAB);
}

}  // namespace
}  // namespace tavrin
