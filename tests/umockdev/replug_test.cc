// A session surviving an unplug through the whole real stack: the box's
// bridge disappears from udev and its tty hangs up, then the same box comes
// back under another device name; the library's scan finds it by its USB
// serial number and MAC and sends it the session's state again.
//
// Runs under umockdev-wrapper; without the preload the test is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <umockdev.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "device/clip.h"
#include "device/device.h"
#include "device/locks.h"
#include "link/session_notices.h"
#include "device/session.h"
#include "sim/box.h"
#include "transport/port_scan.h"
#include "sim/pty_box.h"
#include "support/eventually.h"
#include "umockdev/usb_box.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

constexpr char kUsbRoot[] = "/sys/devices/pci0000:00/usb1/";

class Replug : public ::testing::Test {
 protected:
  void SetUp() override {
    testbed_ = umockdev_testbed_new();
    if (!umockdev_in_mock_environment()) {
      GTEST_SKIP() << "needs the umockdev preload (run under umockdev-wrapper)";
    }
  }
  void TearDown() override {
    server_.reset();
    if (testbed_) g_object_unref(testbed_);
  }

  // The bridge appears with its tty; the simulated box serves it.
  void plug(const std::string& usb_name, const std::string& tty_name) {
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(
        testbed_, usb_box(usb_name, tty_name, "SIM0001").c_str(), &error))
        << (error ? error->message : "unknown error");
    master_ = umockdev_testbed_get_dev_fd(testbed_, ("/dev/" + tty_name).c_str());
    ASSERT_GE(master_, 0);
    auto server = sim::PtyBox::adopt(box_, master_);
    ASSERT_TRUE(server) << server.error().message();
    server_ = std::move(*server);
    usb_name_ = usb_name;
    tty_name_ = tty_name;
  }

  // The pty hangs up and the devices go, the tty before its parent (the
  // testbed never closes a node's master by itself).
  void unplug() {
    server_->unplug();
    ::close(master_);
    const std::string usb = kUsbRoot + usb_name_;
    const std::string tty = usb + "/" + usb_name_ + ":1.0/tty/" + tty_name_;
    umockdev_testbed_remove_device(testbed_, tty.c_str());
    umockdev_testbed_remove_device(testbed_, usb.c_str());
  }

  std::shared_ptr<sim::Box> box_ = std::make_shared<sim::Box>();
  UMockdevTestbed* testbed_ = nullptr;
  std::unique_ptr<sim::PtyBox> server_;
  int master_ = -1;
  std::string usb_name_, tty_name_;
};

TEST_F(Replug, TheSessionFollowsItsBoxToAnotherDeviceName) {
  plug("1-1", "ttyACM0");
  auto device = Device::open("/dev/ttyACM0");
  ASSERT_TRUE(device) << device.error().message();
  ASSERT_TRUE(device->send_lock(3, 0, Direction::Both, 0));

  unplug();
  ASSERT_TRUE(eventually([&] {
    // A lock whose frame cannot go out is not recorded (its undo runs).
    const Status s = device->send_lock(3, 1, Direction::Both, 0);
    return !s && s.error().message() == "io error: transport disconnected (reconnecting)";
  }));
  box_->restart_without_hello();  // it lost power: its locks are gone
  plug("1-2", "ttyACM1");

  ASSERT_TRUE(eventually([&] { return device->counters().reconnects == 1; }, 10s))
      << "a reconnect by hand: " << [&] { const Status s = device->reconnect(); return s ? std::string("ok") : s.error().message(); }() << " " << find_tavrin().size();
  EXPECT_TRUE(eventually([&] {
    const auto entries = box_->lock_entries();
    return std::ranges::any_of(entries, [](const auto& e) { return e.cls == 3 && e.id == 0; });
  }, 10s));
}

// The box loses power while unplugged: it restarts away from the host, so
// its hello never arrives, and comes back with nothing held. Only its new
// session number tells; the session must give it everything again, the
// clip configuration included, and say "state restored" once, after the
// restart is known.
TEST_F(Replug, ABoxThatRestartedWhileUnpluggedGetsItsClipConfigurationBack) {
  plug("1-1", "ttyACM0");
  auto device = Device::open("/dev/ttyACM0");
  ASSERT_TRUE(device) << device.error().message();
  const auto notices = device->link().session_notices();
  const ClipHandle clip = device->clip();
  ASSERT_TRUE(device->send_lock(3, 0, Direction::Both, 0));
  ASSERT_TRUE(clip.set_loop(true));
  ASSERT_TRUE(clip.bind(ClipTrigger{Usage::key(4), Direction::Positive, 5, true}));
  ClipPacketTrigger packet;
  packet.cls = CatchClass::HidIn;
  packet.id = 2;
  packet.direction = Direction::IN;
  packet.action = 3;
  packet.match = {0x01};
  packet.mask = {0x01};
  ASSERT_TRUE(clip.bind_packet(packet));
  // The frames cross the pty: the box holds them a moment later.
  ASSERT_TRUE(eventually([&] {
    const sim::ClipStore c = box_->clip();
    return c.settings()[1] == 1 && c.usage_triggers().size() == 1 &&
           c.packet_triggers().size() == 1;
  }));
  const sim::ClipStore before = box_->clip();

  unplug();
  ASSERT_TRUE(eventually([&] { return !device->send_lock(3, 1, Direction::Both, 0); }));
  box_->restart_without_hello();
  plug("1-2", "ttyACM1");

  ASSERT_TRUE(eventually([&] { return device->counters().restarts == 1; }, 10s));
  const auto restored = [&] {
    const sim::ClipStore now = box_->clip();
    const auto locks = box_->lock_entries();
    return now.settings() == before.settings() && now.usage_triggers() == before.usage_triggers() &&
           now.packet_triggers() == before.packet_triggers() &&
           std::ranges::any_of(locks, [](const auto& e) { return e.cls == 3 && e.id == 0; });
  };
  EXPECT_TRUE(eventually(restored, 5s));
  // The host's record still holds what the caller set.
  EXPECT_EQ(device->link().desired()->clip_settings()[1], 1);
  EXPECT_EQ(device->link().desired()->clip_triggers().size(), 1u);

  std::vector<SessionEvent> seen;
  while (auto n = notices->pop_until(deadline_after(1s))) seen.push_back(n->event);
  EXPECT_EQ(seen, (std::vector{SessionEvent::Disconnected, SessionEvent::Reconnected,
                               SessionEvent::RestartDetected, SessionEvent::StateRestored}));
}

}  // namespace
}  // namespace tavrin
