// The port scan and the C export, seen through the real libudev with fake
// USB devices from umockdev; and a SerialTransport on an emulated node, which
// shows its terminal ioctls reach the pty behind the node under the preload.
//
// Runs under umockdev-wrapper; without the preload every test is skipped.
#include <gtest/gtest.h>

#include <poll.h>
#include <umockdev.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "capi/error.h"
#include "device/identity_lookup.h"
#include "device/path_compare.h"
#include "tavrin.h"
#include "transport/port_scan.h"
#include "transport/serial_transport.h"
#include "transport/termios2.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// One USB device with a tty below it. The tty copies the ids into the
// properties udev's USB rules would set, unless `with_properties` is false.
std::string usb_tty(const std::string& usb_name, const std::string& tty_name,
                    const std::string& vid, const std::string& pid,
                    const std::string& serial, bool with_properties = true) {
  std::string s = "P: /devices/pci0000:00/usb1/" + usb_name +
                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=" + vid +
                  "\nA: idProduct=" + pid + "\n";
  if (!serial.empty()) s += "A: serial=" + serial + "\n";
  s += "\nP: /devices/pci0000:00/usb1/" + usb_name + "/" + usb_name + ":1.0/tty/" + tty_name +
       "\nN: " + tty_name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + tty_name + "\n";
  if (with_properties) {
    s += "E: ID_BUS=usb\nE: ID_VENDOR_ID=" + vid + "\nE: ID_MODEL_ID=" + pid + "\n";
    if (!serial.empty()) s += "E: ID_SERIAL_SHORT=" + serial + "\n";
  }
  return s;
}

// The attached hardware. The tty names run against the USB paths, so a scan
// that sorted by device node would list them in another order than udev.
const std::string kDevices[] = {
    // A box with a serial number.
    usb_tty("1-1", "ttyACM3", "1a86", "55d3", "SIM0001"),
    // A box whose bridge reports no serial number.
    usb_tty("1-2", "ttyACM2", "1a86", "55d3", ""),
    // The same bridge chip with another product id.
    usb_tty("1-3", "ttyACM1", "1a86", "55d4", "OTHER01"),
    // Another vendor's adapter, described by its USB parent only.
    usb_tty("1-4", "ttyUSB0", "0403", "6001", "FT123456", false),
    // A third box.
    usb_tty("1-5", "ttyACM0", "1a86", "55d3", "SIM0003"),
    // A built-in UART: not on USB.
    "P: /devices/platform/serial8250/tty/ttyS0\nN: ttyS0\nE: SUBSYSTEM=tty\n"
    "E: DEVNAME=/dev/ttyS0\n",
};

// A testbed with no devices yet.
class TestbedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testbed_ = umockdev_testbed_new();
    // Only meaningful once a testbed exists (the answer is cached).
    if (!umockdev_in_mock_environment()) {
      GTEST_SKIP() << "needs the umockdev preload (run under umockdev-wrapper)";
    }
  }
  void TearDown() override { g_object_unref(testbed_); }

  void add(const std::string& description) {
    GError* error = nullptr;
    const bool ok = umockdev_testbed_add_from_string(testbed_, description.c_str(), &error);
    ASSERT_TRUE(ok) << (error ? error->message : "unknown error");
  }

  UMockdevTestbed* testbed_ = nullptr;
};

TEST_F(TestbedTest, NoBoxListsNothing) {
  add(usb_tty("1-4", "ttyUSB0", "0403", "6001", "FT123456"));
  size_t total = 99;
  TavrinPortInfo out[2];
  EXPECT_EQ(tavrin_find_ports(out, 2, &total), 0u);
  EXPECT_EQ(total, 0u);
  EXPECT_TRUE(find_tavrin().empty());
  EXPECT_EQ(find_ports().size(), 1u);
}

// The testbed holding every device of kDevices.
class PortScanTest : public TestbedTest {
 protected:
  void SetUp() override {
    TestbedTest::SetUp();
    if (IsSkipped()) return;
    for (const std::string& d : kDevices) add(d);
  }
};

const PortInfo kBoxWithSerial{"/dev/ttyACM3", "SIM0001", 0x1A86, 0x55D3};
const PortInfo kBoxWithoutSerial{"/dev/ttyACM2", std::nullopt, 0x1A86, 0x55D3};
const PortInfo kOtherCh343{"/dev/ttyACM1", "OTHER01", 0x1A86, 0x55D4};
const PortInfo kFtdi{"/dev/ttyUSB0", "FT123456", 0x0403, 0x6001};
const PortInfo kThirdBox{"/dev/ttyACM0", "SIM0003", 0x1A86, 0x55D3};

TEST_F(PortScanTest, FindPortsListsEveryUsbPortInEnumerationOrder) {
  EXPECT_EQ(find_ports(),
            (std::vector<PortInfo>{kBoxWithSerial, kBoxWithoutSerial, kOtherCh343, kFtdi,
                                   kThirdBox}));
}

TEST_F(PortScanTest, FindTavrinKeepsOnlyBoxes) {
  EXPECT_EQ(find_tavrin(), (std::vector<PortInfo>{kBoxWithSerial, kBoxWithoutSerial, kThirdBox}));
}

// A tty carrying a box's ids in its properties without a USB device above
// it is a USB serial port to find_ports; the box scan starts from the box
// bridges, so it does not list it.
const std::string kPropertiesOnlyTty =
    "P: /devices/virtual/tty/ttyACM9\nN: ttyACM9\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyACM9\n"
    "E: ID_BUS=usb\nE: ID_VENDOR_ID=1a86\nE: ID_MODEL_ID=55d3\nE: ID_SERIAL_SHORT=PROP01\n";

TEST_F(PortScanTest, IdsComeFromTtyPropertiesWhenNoUsbParentIsVisible) {
  add(kPropertiesOnlyTty);
  const auto ports = find_ports();
  ASSERT_EQ(ports.size(), 6u);
  EXPECT_EQ(ports[5], (PortInfo{"/dev/ttyACM9", "PROP01", 0x1A86, 0x55D3}));
  EXPECT_EQ(find_tavrin(), (std::vector<PortInfo>{kBoxWithSerial, kBoxWithoutSerial, kThirdBox}));
}

// What a full scan of every tty says about `path`: the serial number of the
// box port whose node is that path, component by component.
std::optional<std::string> serial_by_full_scan(std::string_view path) {
  for (const PortInfo& port : find_ports()) {
    const bool box = port.vid == kTavrinVendorId && port.pid == kTavrinProductId;
    if (box && same_path(port.path, path)) return port.serial;
  }
  return std::nullopt;
}

// The lookup of one tty gives what the full scan gives, for every kind of
// path: each node, other spellings of a node, relative and dotted paths,
// ports that are not boxes, and no port at all.
TEST_F(PortScanTest, IdentityLookupAgreesWithTheFullScan) {
  add(kPropertiesOnlyTty);
  const char* const paths[] = {
      "/dev/ttyACM3",  "/dev/ttyACM2",    "/dev/ttyACM1",          "/dev/ttyUSB0",
      "/dev/ttyACM0",  "/dev/ttyS0",      "/dev/ttyACM9",          "/dev//ttyACM3",
      "/dev/./ttyACM3", "/dev/ttyACM3/",  "//dev/ttyACM0",         "/dev/../dev/ttyACM3",
      "dev/ttyACM3",   "ttyACM3",         "/dev/ttyACM7",          "/dev",
      "/",             "",                "/dev/usb/ttyACM3",      "/sys/ttyACM3",
      "/dev/..",       "/dev/ttyACM3/..",
  };
  int with_serial = 0;
  for (const char* path : paths) {
    const auto expected = serial_by_full_scan(path);
    EXPECT_EQ(box_serial_at(path), expected) << path;
    with_serial += expected.has_value();
  }
  // The table exercises both answers.
  EXPECT_EQ(with_serial, 7);
}

TEST_F(PortScanTest, CSizingCallReportsTheCountAndCopiesNothing) {
  size_t total = 0;
  EXPECT_EQ(tavrin_find_ports(nullptr, 8, &total), 0u);
  EXPECT_EQ(total, 3u);
}

TEST_F(PortScanTest, CCopiesAtMostCapacityRecords) {
  TavrinPortInfo out[3];
  std::memset(out, 0xEE, sizeof out);
  size_t total = 0;
  EXPECT_EQ(tavrin_find_ports(out, 2, &total), 2u);
  EXPECT_EQ(total, 3u);
  EXPECT_STREQ(out[0].path, "/dev/ttyACM3");
  EXPECT_STREQ(out[1].path, "/dev/ttyACM2");
  // The slot past the capacity is untouched.
  const std::vector<unsigned char> untouched(sizeof out[2], 0xEE);
  EXPECT_EQ(std::memcmp(&out[2], untouched.data(), sizeof out[2]), 0);

  EXPECT_EQ(tavrin_find_ports(out, 3, nullptr), 3u);
  EXPECT_STREQ(out[2].path, "/dev/ttyACM0");
}

TEST_F(PortScanTest, CRecordsCarryIdsAndZeroFilledText) {
  TavrinPortInfo out[3];
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(tavrin_find_ports(out, 3, nullptr), 3u);

  const TavrinPortInfo& with = out[0];
  EXPECT_EQ(with.vid, 0x1A86);
  EXPECT_EQ(with.pid, 0x55D3);
  EXPECT_EQ(with.has_serial, 1);
  EXPECT_STREQ(with.serial, "SIM0001");
  for (std::size_t i = std::strlen(with.path); i < sizeof with.path; ++i) {
    ASSERT_EQ(with.path[i], 0) << "path byte " << i;
  }
  for (std::size_t i = std::strlen(with.serial); i < sizeof with.serial; ++i) {
    ASSERT_EQ(with.serial[i], 0) << "serial byte " << i;
  }
  EXPECT_EQ(with.reserved, 0);

  const TavrinPortInfo& without = out[1];
  EXPECT_EQ(without.has_serial, 0);
  const std::vector<char> zeros(sizeof without.serial, 0);
  EXPECT_EQ(std::memcmp(without.serial, zeros.data(), zeros.size()), 0);
}

TEST_F(PortScanTest, CExportLeavesTheLastErrorAlone) {
  capi::store_error("earlier failure", 0);
  size_t total = 0;
  (void)tavrin_find_ports(nullptr, 0, &total);
  EXPECT_EQ(capi::last_error().message, "earlier failure");
  capi::succeed();
}

TEST_F(PortScanTest, SerialTransportMovesBytesOnAnEmulatedNode) {
  const int master = umockdev_testbed_get_dev_fd(testbed_, "/dev/ttyACM3");
  ASSERT_GE(master, 0);
  auto port = SerialTransport::open("/dev/ttyACM3");
  ASSERT_TRUE(port) << port.error().message();

  tty::LineSettings s;
  ASSERT_EQ(tty::read_line_settings((*port)->read_fd(), s), 0);
  EXPECT_EQ(s.output_baud, 6'000'000u);

  const std::vector<std::uint8_t> to_box = {0x10, 0x0D, 0x0A, 0x03, 0x11, 0xFF};
  ASSERT_TRUE((*port)->write_all(to_box));
  std::vector<std::uint8_t> at_box(to_box.size());
  std::size_t got = 0;
  while (got < at_box.size()) {
    pollfd p{master, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1) << "box side received " << got << " bytes";
    const ssize_t n = ::read(master, at_box.data() + got, at_box.size() - got);
    ASSERT_GT(n, 0);
    got += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(at_box, to_box);

  const std::vector<std::uint8_t> from_box = {0xA5, 0x0D, 0x13, 0x00};
  ASSERT_EQ(::write(master, from_box.data(), from_box.size()),
            static_cast<ssize_t>(from_box.size()));
  std::vector<std::uint8_t> received;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (received.size() < from_box.size() && std::chrono::steady_clock::now() < deadline) {
    std::uint8_t buf[16];
    auto r = (*port)->read(buf);
    ASSERT_TRUE(r) << r.error().message();
    received.insert(received.end(), buf, buf + *r);
  }
  EXPECT_EQ(received, from_box);
}

}  // namespace
}  // namespace tavrin
