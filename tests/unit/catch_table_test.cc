// The merged catch table and the frames that move the box's table: the
// widening and folding rules, blanket removal, and which subscriptions a
// caught event reaches.
#include <gtest/gtest.h>

#include <vector>

#include "link/catch_reg.h"
#include "link/catch_sync.h"
#include "util/bytes.h"

namespace tavrin {
namespace {

CatchFilter exact(CatchClass c, std::uint16_t id, Direction d = Direction::Both,
                  std::optional<std::uint8_t> cap = {}) {
  return CatchFilter::with_capture(CatchFilter::exact(c, id, d), cap);
}

CatchFilter whole(CatchClass c, Direction d = Direction::Both, std::optional<std::uint8_t> cap = {}) {
  CatchFilter f = CatchFilter::of_class(c);
  f.direction = d;
  return CatchFilter::with_capture(f, cap);
}

FilterSet table_of(std::vector<CatchFilter> gathered) { return effective_table(gathered); }

TEST(EffectiveTable, OppositeEdgesOfTwoSubscriptionsFoldIntoBoth) {
  const FilterSet t = table_of({exact(CatchClass::Key, 4, Direction::Positive),
                                exact(CatchClass::Key, 4, Direction::Negative)});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t.begin()->first, (FilterKey{CatchClass::Key, 4, Direction::Both}));
}

TEST(EffectiveTable, FoldKeepsTheWidestCaptureOfAllThree) {
  const FilterSet t = table_of({exact(CatchClass::HidIn, 2, Direction::Positive, 8),
                                exact(CatchClass::HidIn, 2, Direction::Negative, 16),
                                exact(CatchClass::HidIn, 2, Direction::Both, 40)});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t.begin()->second.capture, Capture{40});
}

TEST(EffectiveTable, BroaderFiltersWidenTheEntriesTheyCover) {
  const FilterSet t = table_of({exact(CatchClass::HidIn, 2, Direction::Positive, 8),
                                whole(CatchClass::HidIn, Direction::Positive, 64),
                                exact(CatchClass::HidOut, 1, Direction::Both, 4)});
  // The class-wide Positive filter overlaps the exact Positive entry.
  EXPECT_EQ(t.at(FilterKey{CatchClass::HidIn, 2, Direction::Positive}).capture, Capture{64});
  // Another class never widens.
  EXPECT_EQ(t.at(FilterKey{CatchClass::HidOut, 1, Direction::Both}).capture, Capture{4});

  // An exact filter never widens a class-wide entry; a class-wide one must
  // be Both to widen another class-wide entry.
  const FilterSet u = table_of({whole(CatchClass::HidIn, Direction::Positive, 8),
                                exact(CatchClass::HidIn, 2, Direction::Both, 100),
                                whole(CatchClass::HidIn, Direction::Negative, 50)});
  EXPECT_EQ(u.at(FilterKey{CatchClass::HidIn, std::nullopt, Direction::Both}).capture,
            Capture{50});

  // A no-class filter without capture lifts every limit it overlaps.
  CatchFilter every_in = CatchFilter::everything();
  every_in.direction = Direction::Positive;
  const FilterSet v = table_of({exact(CatchClass::HidIn, 2, Direction::Positive, 8),
                                exact(CatchClass::HidIn, 3, Direction::Negative, 8), every_in});
  EXPECT_FALSE(v.at(FilterKey{CatchClass::HidIn, 2, Direction::Positive}).capture);
  EXPECT_EQ(v.at(FilterKey{CatchClass::HidIn, 3, Direction::Negative}).capture, Capture{8});
}

struct SyncCase {
  const char* name;
  std::vector<CatchFilter> old_filters;
  std::vector<CatchFilter> new_filters;
  std::vector<Bytes> frames;
};

TEST(CatchSync, SendsOnlyTheDifference) {
  const CatchFilter key4 = exact(CatchClass::Key, 4);
  const std::vector<SyncCase> cases = {
      {"first blanket subscription", {}, {CatchFilter::everything()},
       {{0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00}}},
      {"blanket goes alone", {CatchFilter::everything()}, {},
       {{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}}},
      {"blanket goes, key 4 stays", {CatchFilter::everything(), key4}, {key4},
       {{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}, {0x01, 0x04, 0x00, 0x00, 0x01, 0x00}}},
      {"HidIn 2 positive", {}, {exact(CatchClass::HidIn, 2, Direction::Positive)},
       {{0x04, 0x02, 0x00, 0x01, 0x01, 0x00}}},
      {"negative sibling folds",
       {exact(CatchClass::HidIn, 2, Direction::Positive)},
       {exact(CatchClass::HidIn, 2, Direction::Positive),
        exact(CatchClass::HidIn, 2, Direction::Negative)},
       {{0x04, 0x02, 0x00, 0x01, 0x00, 0x00}, {0x04, 0x02, 0x00, 0x00, 0x01, 0x00}}},
      {"shared entry stays", {key4, key4}, {key4}, {}},
      {"capture change re-adds", {exact(CatchClass::HidIn, 1, Direction::Both, 8)},
       {exact(CatchClass::HidIn, 1, Direction::Both, 16)},
       {{0x04, 0x01, 0x00, 0x00, 0x01, 0x10}}},
      {"removal carries the capture", {exact(CatchClass::HidIn, 1, Direction::Both, 8)}, {},
       {{0x04, 0x01, 0x00, 0x00, 0x00, 0x08}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(catch_sync_payloads(table_of(c.old_filters), table_of(c.new_filters)), c.frames);
  }
}

CatchEvent motion(std::int16_t x, std::int16_t y, std::int16_t wheel, std::int16_t pan) {
  return CatchEvent{0, 0, MotionEvent{x, y, wheel, pan}};
}

TEST(FilterMatches, MotionBySignAndAxis) {
  const CatchFilter pan_neg = exact(CatchClass::Axis, 3, Direction::Negative);
  const CatchFilter x_neg = exact(CatchClass::Axis, 0, Direction::Negative);
  const CatchFilter axes = whole(CatchClass::Axis);
  const CatchFilter x_pos = exact(CatchClass::Axis, 0, Direction::Positive);
  const CatchFilter y_both = exact(CatchClass::Axis, 1);
  const CatchFilter key = whole(CatchClass::Key);

  const CatchEvent rest = motion(0, 0, 0, 0);
  EXPECT_TRUE(filter_matches(pan_neg, rest));
  EXPECT_TRUE(filter_matches(CatchFilter::everything(), rest));
  EXPECT_FALSE(filter_matches(key, rest));

  const CatchEvent left = motion(-3, 0, 0, 0);
  EXPECT_TRUE(filter_matches(x_neg, left));
  EXPECT_TRUE(filter_matches(axes, left));
  EXPECT_FALSE(filter_matches(x_pos, left));
  EXPECT_FALSE(filter_matches(y_both, left));
  EXPECT_TRUE(filter_matches(y_both, motion(-3, 1, 0, 0)));
}

TEST(FilterMatches, UsageReportsByClassAndEdgeNotId) {
  const CatchEvent key_press{0, 0, UsageEvent{Class::Key, Direction::Positive,
                                              {Usage::key(4), Usage::key(5)}}};
  EXPECT_TRUE(filter_matches(exact(CatchClass::Key, 30), key_press));
  EXPECT_TRUE(filter_matches(exact(CatchClass::Key, 30, Direction::Positive), key_press));
  EXPECT_FALSE(filter_matches(exact(CatchClass::Key, 30, Direction::Negative), key_press));
  EXPECT_FALSE(filter_matches(whole(CatchClass::Button), key_press));
  const CatchEvent both_edge{0, 0, UsageEvent{Class::Key, Direction::Both, {}}};
  EXPECT_TRUE(filter_matches(exact(CatchClass::Key, 1, Direction::Negative), both_edge));
}

TEST(FilterMatches, TrafficByClassIdAndFlow) {
  const CatchEvent in{0, 0, TrafficEvent{CatchClass::HidIn, 2, Direction::IN, 0, 8, {}}};
  EXPECT_TRUE(filter_matches(exact(CatchClass::HidIn, 2), in));
  EXPECT_TRUE(filter_matches(whole(CatchClass::HidIn, Direction::IN), in));
  EXPECT_FALSE(filter_matches(exact(CatchClass::HidIn, 3), in));
  EXPECT_FALSE(filter_matches(exact(CatchClass::HidIn, 2, Direction::OUT), in));
  EXPECT_FALSE(filter_matches(whole(CatchClass::HidOut), in));
  EXPECT_TRUE(filter_matches(CatchFilter::everything(), in));
}

TEST(CatchReg, FullQueueDropsTheOldestAndCounts) {
  CatchReg reg;
  auto queue = std::make_shared<CatchQueue>(kCatchQueueCapacity);
  auto dropped = std::make_shared<DroppedCounter>(0);
  reg.add(CatchSub{1, collapse(std::vector<CatchFilter>{whole(CatchClass::Axis)}), queue, dropped});
  std::vector<std::shared_ptr<CatchQueue>> to_wake;
  for (std::uint32_t i = 0; i < 300; ++i) reg.deliver(CatchEvent{i, 0, MotionEvent{1, 0, 0, 0}}, to_wake);
  EXPECT_EQ(to_wake, std::vector<std::shared_ptr<CatchQueue>>{queue});  // listed once
  EXPECT_EQ(queue->size(), 256u);
  EXPECT_EQ(dropped->load(), 44u);
  EXPECT_EQ(queue->try_pop()->stamp, 44u);
}

}  // namespace
}  // namespace tavrin
