// The hotplug monitor through the real libudev, with boxes that umockdev
// plugs in and pulls out: what it reports, that it matches the port scan,
// its descriptor, and freeing it under a waiting thread.
//
// Runs under umockdev-wrapper; without the preload every test is skipped.
#include <gtest/gtest.h>

#include <poll.h>
#include <umockdev.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/box.h"
#include "sim/pty_box.h"
#include "tavrin.h"

namespace tavrin::monitor_test {
namespace {

using namespace std::chrono_literals;

// Root in sysfs under which the testbed places every box; it includes the leading /sys that the
// record text in describe leaves off its P: lines, so tty_syspath and unplug can name the same
// devices that describe created.
constexpr char kUsbRoot[] = "/sys/devices/pci0000:00/usb1/";

// One fake box: vid and pid are hex text as sysfs attributes hold them, and an empty serial means
// the USB device gets no serial attribute at all.
struct Plugged {
  std::string usb, tty, vid, pid, serial;
};

// A USB device with its tty below it, with the texts a CH343 reports.
std::string describe(const Plugged& p) {
  // Builds umockdev record text for two devices, separated by a blank line: the USB device with
  // its attributes, then its tty below interface ":1.0" with the device node name; the product
  // text carries the USB name so each box's record can be told apart, as "Tavrin 1-1".
  std::string s = "P: /devices/pci0000:00/usb1/" + p.usb +
                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=" + p.vid +
                  "\nA: idProduct=" + p.pid + "\nA: manufacturer=WCH.CN\nA: product=Tavrin " +
                  p.usb + "\n";
  // Without this attribute the monitor reports has_serial 0, as the kBoxNoSerial arrival shows.
  if (!p.serial.empty()) s += "A: serial=" + p.serial + "\n";
  s += "\nP: /devices/pci0000:00/usb1/" + p.usb + "/" + p.usb + ":1.0/tty/" + p.tty + "\nN: " +
       p.tty + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + p.tty + "\n";
  return s;
}

// The tty's full sysfs path, the second P: line of describe with /sys in front; uevent and device
// removal need this form.
std::string tty_syspath(const Plugged& p) {
  return kUsbRoot + p.usb + "/" + p.usb + ":1.0/tty/" + p.tty;
}

// A timeout of 0 checks without waiting; a timeout, a poll error or readiness without POLLIN all
// give false.
bool readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN) != 0;
}

// Gives the scan room for 16 ports, then trims the vector to the count the call returns.
std::vector<TavrinPortInfo> listed_ports() {
  std::vector<TavrinPortInfo> ports(16);
  ports.resize(tavrin_find_ports(ports.data(), ports.size(), nullptr));
  return ports;
}

// Byte-for-byte comparison of the whole struct, so a record's port must match the scan's in every
// byte, not only in the fields the tests read.
bool same_port(const TavrinPortInfo& a, const TavrinPortInfo& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each test gets its own testbed; monitors made through monitor() are freed in TearDown.
class Monitor : public ::testing::Test {
 protected:
  void SetUp() override {
    // The testbed is created before the environment check, as in the discovery tests.
    testbed_ = umockdev_testbed_new();
    if (!umockdev_in_mock_environment()) {
      GTEST_SKIP() << "needs the umockdev preload (run under umockdev-wrapper)";
    }
  }
  void TearDown() override {
    // Frees every registered monitor, so a test that frees one itself must create it with
    // tavrin_monitor_new directly, as FreeingReleasesAThreadWaitingWithoutLimit does.
    for (TavrinMonitor* m : monitors_) tavrin_monitor_free(m);
    if (testbed_) g_object_unref(testbed_);
  }

  void plug(const Plugged& p) {
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(testbed_, describe(p).c_str(), &error))
        << (error ? error->message : "unknown error");
  }
  // As the kernel does it: the tty's remove event, then the devices go, the
  // tty before its parent.
  void unplug(const Plugged& p) {
    umockdev_testbed_uevent(testbed_, tty_syspath(p).c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, tty_syspath(p).c_str());
    umockdev_testbed_remove_device(testbed_, (kUsbRoot + p.usb).c_str());
  }

  // Uses EXPECT rather than ASSERT because fatal assertions only work in functions returning void;
  // on failure it returns nullptr and registers nothing, so callers that need a monitor check it
  // themselves.
  TavrinMonitor* monitor(uint32_t flags, const char* serial = nullptr) {
    TavrinMonitor* m = nullptr;
    EXPECT_EQ(tavrin_monitor_new(flags, serial, &m), TAVRIN_OK);
    if (m) monitors_.push_back(m);
    return m;
  }

  UMockdevTestbed* testbed_ = nullptr;
  std::vector<TavrinMonitor*> monitors_;
};

// kBox and kBoxNoSerial use the bridge ids 1a86:55d3; kOtherBridge has other ids and is never
// listed or reported, which is why three plugged boxes scan as two.
const Plugged kBox{"1-1", "ttyACM0", "1a86", "55d3", "SIM0001"};
const Plugged kBoxNoSerial{"1-2", "ttyACM1", "1a86", "55d3", ""};
const Plugged kOtherBridge{"1-3", "ttyUSB0", "0403", "6001", "FT1"};

TEST_F(Monitor, AnArrivalCarriesWhatTheScanListsAndWhereTheBoxSits) {
  TavrinMonitor* m = monitor(0);
  ASSERT_NE(m, nullptr);
  TavrinMonitorRecord r;
  EXPECT_FALSE(tavrin_monitor_try_recv(m, &r)) << "nothing is plugged in yet";

  plug(kBox);
  // The 5000 ms limit only bounds a failing test; an arrival normally comes far sooner.
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_ARRIVED);
  EXPECT_STREQ(r.port.path, "/dev/ttyACM0");
  EXPECT_STREQ(r.port.serial, "SIM0001");
  EXPECT_EQ(r.port.has_serial, 1);
  EXPECT_EQ(r.port.vid, 0x1a86);
  EXPECT_EQ(r.port.pid, 0x55d3);
  EXPECT_STREQ(r.usb_path, "1-1");
  EXPECT_EQ(r.has_manufacturer, 1);
  EXPECT_STREQ(r.manufacturer, "WCH.CN");
  EXPECT_EQ(r.has_product, 1);
  EXPECT_STREQ(r.product, "Tavrin 1-1");
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds on CLOCK_MONOTONIC, the clock the record's at_ns is compared against; the arrival
  // must lie within the last 10 s.
  const uint64_t now_ns = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
  EXPECT_LE(r.at_ns, now_ns);
  EXPECT_GT(r.at_ns, now_ns - 10'000'000'000u);

  const auto listed = listed_ports();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(same_port(listed[0], r.port)) << "the arrival is the port the scan lists";
  // Taking the record emptied the queue, and no other change happened, so nothing more is pending.
  EXPECT_FALSE(tavrin_monitor_try_recv(m, &r)) << "one arrival only";
}

TEST_F(Monitor, AnUnplugIsOneDepartureOfThePortThatArrived) {
  TavrinMonitor* m = monitor(0);
  plug(kBox);
  TavrinMonitorRecord arrived, left;
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &arrived));

  unplug(kBox);
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &left));
  EXPECT_EQ(left.event, TAVRIN_MONITOR_LEFT);
  EXPECT_TRUE(same_port(left.port, arrived.port));
  EXPECT_STREQ(left.usb_path, arrived.usb_path);
  EXPECT_STREQ(left.product, arrived.product);
  EXPECT_GE(left.at_ns, arrived.at_ns);
  TavrinMonitorRecord more;
  EXPECT_FALSE(tavrin_monitor_try_recv(m, &more)) << "one departure only";
  EXPECT_TRUE(listed_ports().empty());
}

// A returning box with the same serial but a new path and USB position gives two records,
// departure first, never one merged record.
TEST_F(Monitor, ABoxBackUnderAnotherNameLeavesThenArrives) {
  TavrinMonitor* m = monitor(0);
  plug(kBox);
  TavrinMonitorRecord r;
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &r));

  unplug(kBox);
  const Plugged again{"1-4", "ttyACM2", "1a86", "55d3", "SIM0001"};
  plug(again);
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_LEFT);
  EXPECT_STREQ(r.port.path, "/dev/ttyACM0");
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_ARRIVED);
  EXPECT_STREQ(r.port.path, "/dev/ttyACM2");
  EXPECT_STREQ(r.port.serial, "SIM0001");
  EXPECT_STREQ(r.usb_path, "1-4");
  EXPECT_FALSE(tavrin_monitor_try_recv(m, &r));
}

TEST_F(Monitor, EnumerateReportsWhatIsPresentFirstInScanOrder) {
  plug(kBox);
  plug(kBoxNoSerial);
  plug(kOtherBridge);
  // With ENUMERATE the present boxes are queued at creation, so the descriptor is already readable
  // with a zero timeout.
  TavrinMonitor* m = monitor(TAVRIN_MONITOR_ENUMERATE);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(readable(tavrin_monitor_fd(m), 0)) << "the enumerated boxes wait";

  const auto listed = listed_ports();
  ASSERT_EQ(listed.size(), 2u);
  // Pairs each queued arrival with the scan's port in order, checking that enumeration follows
  // scan order.
  for (const TavrinPortInfo& port : listed) {
    TavrinMonitorRecord r;
    ASSERT_TRUE(tavrin_monitor_try_recv(m, &r));
    EXPECT_EQ(r.event, TAVRIN_MONITOR_ARRIVED);
    EXPECT_TRUE(same_port(r.port, port)) << r.port.path << " against " << port.path;
  }
  TavrinMonitorRecord r;
  EXPECT_FALSE(tavrin_monitor_try_recv(m, &r));
  // The box without a serial is still listed, second in the scan.
  EXPECT_STREQ(listed[1].path, "/dev/ttyACM1");

  // Then what comes later.
  const Plugged third{"1-5", "ttyACM5", "1a86", "55d3", "SIM0003"};
  plug(third);
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_ARRIVED);
  EXPECT_STREQ(r.port.serial, "SIM0003");
}

// Without ENUMERATE, the present box is not queued, yet its later unplug still gives a departure.
TEST_F(Monitor, WithoutEnumerateBoxesPresentAreNotAnnouncedButTheirDepartureIs) {
  plug(kBox);
  TavrinMonitor* m = monitor(0);
  TavrinMonitorRecord r;
  EXPECT_FALSE(tavrin_monitor_try_recv(m, &r));
  EXPECT_FALSE(readable(tavrin_monitor_fd(m), 0));

  unplug(kBox);
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_LEFT);
  EXPECT_STREQ(r.port.path, "/dev/ttyACM0");
}

TEST_F(Monitor, TheSerialFilterKeepsOnlyThatBox) {
  plug(kBox);
  plug(kBoxNoSerial);
  // ASCII case is ignored, as when opening by id.
  TavrinMonitor* m = monitor(TAVRIN_MONITOR_ENUMERATE, "sim0002");
  TavrinMonitorRecord r;
  EXPECT_FALSE(tavrin_monitor_try_recv(m, &r)) << "neither present box has that serial";

  const Plugged wanted{"1-6", "ttyACM6", "1a86", "55d3", "SIM0002"};
  const Plugged other{"1-7", "ttyACM7", "1a86", "55d3", "SIM0004"};
  plug(other);
  plug(wanted);
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_ARRIVED);
  EXPECT_STREQ(r.port.serial, "SIM0002");
  unplug(kBox);
  unplug(other);
  unplug(wanted);
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_LEFT);
  EXPECT_STREQ(r.port.serial, "SIM0002");
  EXPECT_FALSE(tavrin_monitor_try_recv(m, &r));
}

// The box plugged and pulled before the monitor was read yields no record, only the box still
// present at that time.
TEST_F(Monitor, ABoxGoneBeforeTheMonitorLookedIsNeitherArrivalNorDeparture) {
  TavrinMonitor* m = monitor(0);
  plug(kBox);
  unplug(kBox);
  plug(kBoxNoSerial);
  TavrinMonitorRecord r;
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_ARRIVED);
  EXPECT_STREQ(r.port.path, "/dev/ttyACM1") << "the scan never lists ttyACM0 now";
  EXPECT_EQ(r.port.has_serial, 0);
  EXPECT_FALSE(tavrin_monitor_try_recv(m, &r));
}

TEST_F(Monitor, TheDescriptorWakesForEachRecordAndStaysQuietOtherwise) {
  TavrinMonitor* m = monitor(0);
  const int fd = tavrin_monitor_fd(m);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(readable(fd, 200)) << "nothing changes, nothing wakes";

  plug(kBox);
  ASSERT_TRUE(readable(fd, 5000));
  TavrinMonitorRecord r;
  ASSERT_TRUE(tavrin_monitor_try_recv(m, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_ARRIVED);
  EXPECT_FALSE(tavrin_monitor_try_recv(m, &r));
  EXPECT_FALSE(readable(fd, 0)) << "quiet again once the record is taken";

  // Another adapter's port wakes it once, with nothing to take.
  plug(kOtherBridge);
  ASSERT_TRUE(readable(fd, 5000));
  EXPECT_FALSE(tavrin_monitor_try_recv(m, &r));
  EXPECT_FALSE(readable(fd, 0));

  unplug(kBox);
  ASSERT_TRUE(readable(fd, 5000));
  ASSERT_TRUE(tavrin_monitor_try_recv(m, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_LEFT);
  EXPECT_FALSE(readable(fd, 200));
}

// The monitor is not registered with the fixture, since this test frees it while two threads wait
// in it.
TEST_F(Monitor, FreeingReleasesAThreadWaitingWithoutLimit) {
  TavrinMonitor* m = nullptr;
  ASSERT_EQ(tavrin_monitor_new(0, nullptr, &m), TAVRIN_OK);
  std::promise<void> entered;
  auto waiter = std::async(std::launch::async, [&] {
    TavrinMonitorRecord r;
    // Signals just before entering recv; the sleep below gives both threads time to block.
    entered.set_value();
    return tavrin_monitor_recv(m, &r);
  });
  auto timed = std::async(std::launch::async, [&] {
    TavrinMonitorRecord r;
    return tavrin_monitor_recv_timeout(m, 60'000, &r);
  });
  entered.get_future().wait();
  // Let both reach their wait; either way they must come back.
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  tavrin_monitor_free(m);
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(timed.wait_for(5s), std::future_status::ready);
  // The unlimited wait ends with a disconnect error, and the timed one returns false long before
  // its 60 s.
  EXPECT_EQ(waiter.get(), TAVRIN_ERR_DISCONNECTED);
  EXPECT_FALSE(timed.get());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// The port is opened by a session here, yet the monitor still enumerates it; the simulated box is
// taken off and the master closed before the testbed removes the device, and the session is freed
// only after the departure is seen.
TEST_F(Monitor, ABoxHeldByASessionOfThisProcessIsStillReported) {
  plug(kBox);
  const int master = umockdev_testbed_get_dev_fd(testbed_, "/dev/ttyACM0");
  ASSERT_GE(master, 0);
  auto server = sim::PtyBox::adopt(std::make_shared<sim::Box>(), master);
  ASSERT_TRUE(server) << server.error().message();
  TavrinDevice* device = nullptr;
  ASSERT_EQ(tavrin_device_open("/dev/ttyACM0", &device), TAVRIN_OK);

  TavrinMonitor* m = monitor(TAVRIN_MONITOR_ENUMERATE);
  TavrinMonitorRecord r;
  ASSERT_TRUE(tavrin_monitor_try_recv(m, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_ARRIVED);
  EXPECT_STREQ(r.port.path, "/dev/ttyACM0");

  (*server)->unplug();
  ::close(master);
  unplug(kBox);
  ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &r));
  EXPECT_EQ(r.event, TAVRIN_MONITOR_LEFT);
  tavrin_device_free(device);
}

TEST_F(Monitor, TwoMonitorsEachSeeEveryChange) {
  TavrinMonitor* a = monitor(0);
  // The filter on b matches kBox's serial, so both monitors receive the arrival.
  TavrinMonitor* b = monitor(0, "SIM0001");
  plug(kBox);
  for (TavrinMonitor* m : {a, b}) {
    TavrinMonitorRecord r;
    ASSERT_TRUE(tavrin_monitor_recv_timeout(m, 5000, &r));
    EXPECT_EQ(r.event, TAVRIN_MONITOR_ARRIVED);
  }
}

TEST_F(Monitor, CreationChecksItsArguments) {
  TavrinMonitor* m = nullptr;
  // Flag value 2 is rejected; 64 bytes hold both expected messages.
  EXPECT_EQ(tavrin_monitor_new(2, nullptr, &m), TAVRIN_ERR_INVALID_ARGUMENT);
  char buf[64];
  tavrin_last_error_message(buf, sizeof buf);
  EXPECT_STREQ(buf, "invalid monitor flags");
  // The byte 0xff alone is never valid UTF-8; on both failures the out pointer stays null.
  EXPECT_EQ(tavrin_monitor_new(0, "\xff", &m), TAVRIN_ERR_INVALID_ARGUMENT);
  tavrin_last_error_message(buf, sizeof buf);
  EXPECT_STREQ(buf, "serial is not valid UTF-8");
  EXPECT_EQ(m, nullptr);
}

}  // namespace
}  // namespace tavrin::monitor_test
