// Listing, finding and opening boxes through the whole real stack: libudev
// sees fake USB boxes from umockdev, the serial transport opens their
// emulated tty nodes, and a simulated box answers on the pty behind each.
//
// Runs under umockdev-wrapper; without the preload every test is skipped.
#include <gtest/gtest.h>

#include <umockdev.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capi/device_handle.h"
#include "device/session.h"
#include "device/device.h"
#include "sim/box.h"
#include "sim/pty_box.h"
#include "support/last_error.h"
#include "tavrin.h"
#include "umockdev/usb_box.h"

namespace tavrin {
namespace {

using testing::last_error;

struct FakeBox {
  std::string usb_name;
  std::string tty_name;
  std::string serial;  // empty: the bridge reports none
  sim::BoxConfig config;
};

sim::BoxConfig mouse_box() {
  sim::BoxConfig c;
  c.name = "mouse box";
  c.mac = {0x02, 0x54, 0x56, 0x52, 0x00, 0x01};
  return c;
}

sim::BoxConfig keyboard_box() {
  sim::BoxConfig c = sim::keyboard_config();
  c.name = "keyboard box";
  c.mac = {0x02, 0x54, 0x56, 0x52, 0x00, 0xAB};
  return c;
}

sim::BoxConfig old_protocol_box() {
  sim::BoxConfig c;
  c.proto = 8;
  c.name = "old box";
  c.mac = {0x02, 0x54, 0x56, 0x52, 0x00, 0x08};
  return c;
}

// A testbed whose boxes each have a simulated box serving their tty.
class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testbed_ = umockdev_testbed_new();
    // Only meaningful once a testbed exists (the answer is cached).
    if (!umockdev_in_mock_environment()) {
      GTEST_SKIP() << "needs the umockdev preload (run under umockdev-wrapper)";
    }
  }
  void TearDown() override {
    servers_.clear();
    if (testbed_) g_object_unref(testbed_);
  }

  // Adds the box to the testbed and serves a simulated box on its tty.
  std::shared_ptr<sim::Box> attach(const FakeBox& fake) {
    GError* error = nullptr;
    const std::string description = usb_box(fake.usb_name, fake.tty_name, fake.serial);
    EXPECT_TRUE(umockdev_testbed_add_from_string(testbed_, description.c_str(), &error))
        << (error ? error->message : "unknown error");
    const std::string node = "/dev/" + fake.tty_name;
    const int master = umockdev_testbed_get_dev_fd(testbed_, node.c_str());
    EXPECT_GE(master, 0) << node;
    auto box = std::make_shared<sim::Box>(fake.config);
    auto server = sim::PtyBox::adopt(box, master);
    EXPECT_TRUE(server) << (server ? "" : server.error().message());
    if (server) servers_.push_back(std::move(*server));
    return box;
  }

  // The usual bench: a mouse box, a keyboard box whose bridge has no serial
  // number, and a box of an older protocol.
  void attach_three() {
    mouse = attach({"1-1", "ttyACM0", "SIM0001", mouse_box()});
    keyboard = attach({"1-2", "ttyACM1", "", keyboard_box()});
    old = attach({"1-3", "ttyACM2", "SIMOLD8", old_protocol_box()});
  }

  std::shared_ptr<sim::Box> mouse, keyboard, old;

 private:
  UMockdevTestbed* testbed_ = nullptr;
  std::vector<std::unique_ptr<sim::PtyBox>> servers_;
};

TEST_F(DiscoveryTest, ListProbesEveryBoxInScanOrder) {
  attach_three();
  const std::vector<BoxInfo> boxes = Device::list();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].port.path, "/dev/ttyACM0");
  EXPECT_EQ(boxes[0].version.name, "mouse box");
  ASSERT_TRUE(boxes[0].device_info);
  EXPECT_EQ(boxes[0].device_info->kind, DeviceInfo::kMouse);
  EXPECT_EQ(boxes[1].version.name, "keyboard box");
  ASSERT_TRUE(boxes[1].device_info);
  EXPECT_EQ(boxes[1].device_info->kind, DeviceInfo::kKeyboard);
  EXPECT_EQ(boxes[2].version.proto, 8);
  EXPECT_FALSE(boxes[2].device_info);
  // A probe asks the version and, for our protocol, the device info only.
  for (const auto& box : {mouse, keyboard}) {
    const auto frames = box->received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(frames[1].payload, (std::vector<std::uint8_t>{2}));
  }
  EXPECT_EQ(old->received().size(), 1u);
}

TEST_F(DiscoveryTest, CListCountsOnlyBoxesThatAnswer) {
  attach_three();
  attach({"1-4", "ttyACM3", "SILENT1", mouse_box()})->set_silent(true);
  size_t total = 99;
  EXPECT_EQ(tavrin_list(nullptr, 8, &total), 0u);
  EXPECT_EQ(total, 3u);

  TavrinBoxInfo out[3];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(tavrin_list(out, 2, &total), 2u);
  EXPECT_EQ(total, 3u);
  EXPECT_STREQ(out[0].port.path, "/dev/ttyACM0");
  EXPECT_STREQ(out[0].port.serial, "SIM0001");
  EXPECT_STREQ(out[0].version.name, "mouse box");
  EXPECT_EQ(out[0].has_device_info, 1);
  EXPECT_EQ(out[0].device_info.kind, 2);
  EXPECT_EQ(out[1].port.has_serial, 0);
  EXPECT_EQ(out[1].device_info.kind, 1);
  const std::vector<unsigned char> untouched(sizeof out[2], 0xEE);
  EXPECT_EQ(std::memcmp(&out[2], untouched.data(), sizeof out[2]), 0);

  ASSERT_EQ(tavrin_list(out, 3, nullptr), 3u);
  EXPECT_EQ(out[2].version.proto, 8);
  EXPECT_EQ(out[2].has_device_info, 0);
  const std::vector<unsigned char> zeros(sizeof out[2].device_info, 0);
  EXPECT_EQ(std::memcmp(&out[2].device_info, zeros.data(), zeros.size()), 0);
}

TEST_F(DiscoveryTest, OpenByIdAcceptsAnyMacSpellingAndSerialCase) {
  attach_three();
  struct Case {
    const char* id;
    const char* name;
  };
  const Case cases[] = {
      {"02:54:56:52:00:ab", "keyboard box"}, {"02-54-56-52-00-AB", "keyboard box"},
      {"0254565200AB", "keyboard box"},      {"025456520001", "mouse box"},
      {"sim0001", "mouse box"},              {"Sim-0001", "mouse box"},
  };
  for (const Case& c : cases) {
    TavrinDevice* device = nullptr;
    ASSERT_EQ(tavrin_device_open_by_id(c.id, &device), TAVRIN_OK) << c.id << ": " << last_error();
    TavrinVersion version;
    ASSERT_EQ(tavrin_device_query_version(device, &version), TAVRIN_OK);
    EXPECT_STREQ(version.name, c.name) << c.id;
    tavrin_device_free(device);
  }
}

TEST_F(DiscoveryTest, OpenByIdOfUnknownOrOldBox) {
  attach_three();
  TavrinDevice* device = nullptr;
  EXPECT_EQ(tavrin_device_open_by_id("02:54:56:52:00:02", &device), TAVRIN_ERR_NOT_FOUND);
  EXPECT_EQ(last_error(), "no tavrin device found");
  EXPECT_EQ(tavrin_device_open_by_id("simold8", &device), TAVRIN_ERR_PROTOCOL_VERSION);
  EXPECT_EQ(tavrin_last_error_proto_ver(), 8);
  EXPECT_EQ(device, nullptr);
}

TEST_F(DiscoveryTest, FindByKindOpensTheBoxCloningIt) {
  attach_three();
  auto keyboard_session = Device::find_keyboard_box();
  ASSERT_TRUE(keyboard_session) << keyboard_session.error().message();
  auto version = keyboard_session->query_version();
  ASSERT_TRUE(version);
  EXPECT_EQ(version->name, "keyboard box");
  // Its bridge reports no serial number.
  ASSERT_TRUE(keyboard_session->link().identity());
  EXPECT_FALSE(keyboard_session->link().identity()->serial);

  auto mouse_session = Device::find_mouse_box();
  ASSERT_TRUE(mouse_session) << mouse_session.error().message();
  const auto identity = mouse_session->link().identity();
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->serial, "SIM0001");
  EXPECT_EQ(identity->mac, mouse_box().mac);
}

TEST_F(DiscoveryTest, FindOpensTheFirstScannedBox) {
  attach_three();
  TavrinDevice* device = nullptr;
  ASSERT_EQ(tavrin_device_find(&device), TAVRIN_OK) << last_error();
  TavrinVersion version;
  ASSERT_EQ(tavrin_device_query_version(device, &version), TAVRIN_OK);
  EXPECT_STREQ(version.name, "mouse box");
  tavrin_device_free(device);
}

TEST_F(DiscoveryTest, OpenByPathRecordsTheSerialOfTheSamePath) {
  attach_three();
  // The scan lists /dev/ttyACM0; the path given names the same file.
  auto device = Device::open("/dev//ttyACM0");
  ASSERT_TRUE(device) << device.error().message();
  ASSERT_TRUE(device->link().identity());
  EXPECT_EQ(device->link().identity()->serial, "SIM0001");
}

// The process that holds a box lists it from the session's own record and
// asks the box through the session's link: opening the port again would
// fail, and a second reader would steal the session's bytes.
TEST_F(DiscoveryTest, ListInTheHoldingProcessReportsTheHeldBox) {
  attach_three();
  auto session = Device::open("/dev/ttyACM0");
  ASSERT_TRUE(session) << session.error().message();
  const std::size_t frames_at_open = mouse->received().size();

  const std::vector<BoxInfo> boxes = Device::list();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].port, (PortInfo{"/dev/ttyACM0", "SIM0001", 0x1A86, 0x55D3}));
  EXPECT_EQ(boxes[0].version.name, "mouse box");
  ASSERT_TRUE(boxes[0].device_info);
  EXPECT_EQ(boxes[0].device_info->kind, DeviceInfo::kMouse);
  EXPECT_EQ(boxes[1].version.name, "keyboard box");
  // Only the device info was asked, through the session: no second version query.
  const auto frames = mouse->received();
  ASSERT_EQ(frames.size(), frames_at_open + 1);
  EXPECT_EQ(frames.back().payload, (std::vector<std::uint8_t>{2}));

  size_t total = 0;
  EXPECT_EQ(tavrin_list(nullptr, 0, &total), 0u);
  EXPECT_EQ(total, 3u);
  // Opening it again, here by kind, is refused as busy; the session lives on.
  TavrinDevice* device = nullptr;
  EXPECT_EQ(tavrin_device_find_mouse_box(&device), TAVRIN_ERR_IO);
  EXPECT_EQ(last_error(),
            "io error: /dev/ttyACM0 is busy: another session or program has it open");
  EXPECT_TRUE(session->query_version());
}

TEST_F(DiscoveryTest, OnlyAnOldBoxMeansProtocolVersionNotNotFound) {
  attach({"1-3", "ttyACM2", "SIMOLD8", old_protocol_box()});
  TavrinDevice* device = nullptr;
  EXPECT_EQ(tavrin_device_find_mouse_box(&device), TAVRIN_ERR_PROTOCOL_VERSION);
  EXPECT_EQ(last_error(), "unsupported protocol version 8 (expected 9)");
  EXPECT_EQ(tavrin_last_error_proto_ver(), 8);
  EXPECT_EQ(tavrin_device_find_keyboard_box(&device), TAVRIN_ERR_PROTOCOL_VERSION);
  // find opens the first port as open does, and so fails the same way.
  EXPECT_EQ(tavrin_device_find(&device), TAVRIN_ERR_PROTOCOL_VERSION);
  EXPECT_EQ(device, nullptr);
}

TEST_F(DiscoveryTest, NoBoxIsNotFound) {
  attach({"1-1", "ttyACM0", "SIM0001", mouse_box()});
  TavrinDevice* device = nullptr;
  EXPECT_EQ(tavrin_device_find_keyboard_box(&device), TAVRIN_ERR_NOT_FOUND);
  EXPECT_EQ(last_error(), "no tavrin device found");
  EXPECT_EQ(device, nullptr);
}

TEST_F(DiscoveryTest, NothingAttachedFindsNothing) {
  TavrinDevice* device = nullptr;
  EXPECT_EQ(tavrin_device_find(&device), TAVRIN_ERR_NOT_FOUND);
  EXPECT_EQ(tavrin_device_find_mouse_box(&device), TAVRIN_ERR_NOT_FOUND);
  EXPECT_EQ(tavrin_device_open_by_id("SIM0001", &device), TAVRIN_ERR_NOT_FOUND);
  size_t total = 7;
  EXPECT_EQ(tavrin_list(nullptr, 0, &total), 0u);
  EXPECT_EQ(total, 0u);
}

}  // namespace
}  // namespace tavrin
