// Press and release edges from the box's usage snapshots.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "device/edge_tracker.h"

namespace tavrin {
namespace {

CatchEvent report(Class cls, std::vector<Usage> held, std::uint32_t stamp = 7) {
  return CatchEvent{stamp, 1, UsageEvent{cls, Direction::Both, std::move(held)}};
}

InputEvent press(Usage u, std::uint32_t stamp = 7) { return {stamp, 1, InputKind::Press, u, {}}; }
InputEvent release(Usage u, std::uint32_t stamp = 7) { return {stamp, 1, InputKind::Release, u, {}}; }

std::vector<InputEvent> pump(EdgeTracker& t, const CatchEvent& e) {
  std::deque<InputEvent> out;
  t.pump(e, out);
  return {out.begin(), out.end()};
}

TEST(EdgeTracker, SnapshotsBecomeEdges) {
  EdgeTracker t(CatchFilter::all_input());
  const Usage b1 = Usage::button(1), b2 = Usage::button(2), b3 = Usage::button(3);
  EXPECT_EQ(pump(t, report(Class::Button, {b1})), std::vector<InputEvent>{press(b1)});
  EXPECT_EQ(pump(t, report(Class::Button, {b1, b2})), std::vector<InputEvent>{press(b2)});
  EXPECT_EQ(pump(t, report(Class::Button, {b2})), std::vector<InputEvent>{release(b1)});
  pump(t, report(Class::Button, {b1, b2}));
  // Releases first, then presses, each in order.
  EXPECT_EQ(pump(t, report(Class::Button, {b3, b1})), (std::vector<InputEvent>{release(b2), press(b3)}));
  // Classes are tracked apart.
  EXPECT_EQ(pump(t, report(Class::Key, {})), std::vector<InputEvent>{});
  EXPECT_EQ(t.held(Class::Button), (std::vector<Usage>{b3, b1}));
}

TEST(EdgeTracker, RepeatedUsageIsOnePress) {
  EdgeTracker t(CatchFilter::all_input());
  EXPECT_EQ(pump(t, report(Class::Key, {Usage::key(4), Usage::key(4)})),
            std::vector<InputEvent>{press(Usage::key(4))});
}

TEST(EdgeTracker, OnlyFilteredUsagesAreTracked) {
  EdgeTracker t({CatchFilter::exact(CatchClass::Key, 4)});
  EXPECT_EQ(pump(t, report(Class::Key, {Usage::key(4), Usage::key(5)})),
            std::vector<InputEvent>{press(Usage::key(4))});
  EXPECT_EQ(t.held(Class::Key), std::vector<Usage>{Usage::key(4)});
  // A usage of another class inside the report is not taken.
  EXPECT_EQ(pump(t, report(Class::Key, {Usage::key(4), Usage::button(4)})), std::vector<InputEvent>{});
}

TEST(EdgeTracker, MotionPassesThroughUnlessAtRest) {
  EdgeTracker t(CatchFilter::all_input());
  const CatchEvent wheel{9, 0, MotionEvent{0, 0, 1, 0}};
  EXPECT_EQ(pump(t, wheel), (std::vector<InputEvent>{{9, 0, InputKind::Motion, {}, {0, 0, 1, 0}}}));
  EXPECT_TRUE(pump(t, CatchEvent{9, 0, MotionEvent{}}).empty());
  EXPECT_TRUE(pump(t, CatchEvent{9, 0, TrafficEvent{}}).empty());
}

}  // namespace
}  // namespace tavrin
