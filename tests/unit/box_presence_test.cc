// Which arrivals and departures follow from the changes a hotplug monitor
// learns of: every box present leaves exactly once, and a rescan after
// dropped events reports just the difference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/box_presence.h"

namespace tavrin::presence_test {
namespace {

using Kind = PresenceChange::Kind;

BoxPort box(const std::string& tty, const std::string& usb, const std::string& serial = "") {
  BoxPort b;
  b.port.path = "/dev/" + tty;
  b.port.vid = 0x1a86;
  b.port.pid = 0x55d3;
  if (!serial.empty()) b.port.serial = serial;
  b.syspath = "/sys/devices/usb1/" + usb + "/" + usb + ":1.0/tty/" + tty;
  b.usb_path = usb;
  return b;
}

// "+ttyACM0" arrived, "-ttyACM0" left.
std::vector<std::string> names(const BoxPresence::Changes& changes) {
  std::vector<std::string> out;
  for (const auto& c : changes) {
    out.push_back((c.kind == Kind::Arrived ? "+" : "-") + c.box.port.path.substr(5));
  }
  return out;
}

using Names = std::vector<std::string>;

TEST(BoxPresence, ArrivalsAndDeparturesPairUp) {
  BoxPresence p;
  const BoxPort a = box("ttyACM0", "1-1", "A");
  EXPECT_EQ(names(p.arrive(a)), Names{"+ttyACM0"});
  EXPECT_EQ(names(p.arrive(a)), Names{}) << "an event repeated for the same box";
  EXPECT_EQ(names(p.leave(a.syspath)), Names{"-ttyACM0"});
  EXPECT_EQ(names(p.leave(a.syspath)), Names{}) << "a second remove";
  EXPECT_EQ(names(p.leave("/sys/devices/elsewhere")), Names{}) << "never present";
  EXPECT_TRUE(p.present().empty());
}

TEST(BoxPresence, AChangedBoxOrAReusedNodeLeavesBeforeTheNewArrives) {
  BoxPresence p;
  (void)p.arrive(box("ttyACM0", "1-1", "A"));
  // The same tty now reads differently (its serial came in late).
  EXPECT_EQ(names(p.arrive(box("ttyACM0", "1-1", "B"))), (Names{"-ttyACM0", "+ttyACM0"}));
  // Another tty on the same node: the remove of the old one was missed.
  const auto changes = p.arrive(box("ttyACM0", "1-2", "C"));
  EXPECT_EQ(names(changes), (Names{"-ttyACM0", "+ttyACM0"}));
  EXPECT_EQ(changes[0].box.port.serial, "B");
  ASSERT_EQ(p.present().size(), 1u);
  EXPECT_EQ(p.present()[0].usb_path, "1-2");
}

TEST(BoxPresence, ARescanReportsOnlyTheDifference) {
  struct Case {
    const char* what;
    std::vector<BoxPort> before, scanned;
    Names expected;
  };
  const BoxPort a = box("ttyACM0", "1-1", "A"), b = box("ttyACM1", "1-2", "B"),
                c = box("ttyACM2", "1-3"), a_moved = box("ttyACM3", "1-4", "A");
  const Case cases[] = {
      {"nothing changed", {a, b}, {a, b}, {}},
      {"one gone, one new", {a, b}, {b, c}, {"-ttyACM0", "+ttyACM2"}},
      {"re-enumerated meanwhile", {a}, {a_moved}, {"-ttyACM0", "+ttyACM3"}},
      {"all gone", {a, b, c}, {}, {"-ttyACM0", "-ttyACM1", "-ttyACM2"}},
      {"first scan, in scan order", {}, {c, a}, {"+ttyACM2", "+ttyACM0"}},
  };
  for (const Case& k : cases) {
    BoxPresence p;
    for (const BoxPort& x : k.before) (void)p.arrive(x);
    EXPECT_EQ(names(p.reconcile(k.scanned)), k.expected) << k.what;
    EXPECT_EQ(p.present().size(), k.scanned.size()) << k.what;
    EXPECT_EQ(names(p.reconcile(k.scanned)), Names{}) << k.what << ": a second scan";
  }
}

}  // namespace
}  // namespace tavrin::presence_test
