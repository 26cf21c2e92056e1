// The timeline: widening stamps past their wrap, the offset window, lag,
// the monotonic guard, and the C boundary's checks.
#include <gtest/gtest.h>

#include <chrono>

#include "device/timeline.h"
#include "support/last_error.h"
#include "tavrin.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

class TimelineTest : public ::testing::Test {
 protected:
  // Observes `stamp` arriving at origin + at.
  Timeline::Observation at(std::uint32_t stamp, std::chrono::nanoseconds when, std::uint8_t d = 0) {
    return timeline.observe_stamp(stamp, d, origin + when);
  }

  Instant origin = SteadyClock::now();
  Timeline timeline{origin};
};

TEST_F(TimelineTest, FirstObservationHasNoLag) {
  const auto o = at(1000, 5ms);
  EXPECT_EQ(o.box_us, 1000u);
  EXPECT_EQ(o.host_ns, 5'000'000u);
  EXPECT_EQ(o.lag_ns, 0u);
}

TEST_F(TimelineTest, StampsWidenAcrossTheWrap) {
  EXPECT_EQ(at(0xFFFFFF00u, 1ms).box_us, 0xFFFFFF00u);
  EXPECT_EQ(at(0x10, 2ms).box_us, 0x100000010u);
  EXPECT_EQ(at(0x20, 3ms).box_us, 0x100000020u);
}

TEST_F(TimelineTest, LateStampsDoNotMoveTheDomain) {
  EXPECT_EQ(at(200, 1ms).box_us, 200u);
  EXPECT_EQ(at(100, 2ms).box_us, 100u);
  EXPECT_EQ(at(300, 3ms).box_us, 300u);
  // A late stamp across the wrap lands before the wrap.
  at(0x10, 4ms, 1);
  EXPECT_EQ(at(0xFFFFFFF0u, 5ms, 1).box_us, 0u);
  EXPECT_EQ(timeline.samples(0), 3u);
  EXPECT_EQ(timeline.samples(1), 2u);
}

TEST_F(TimelineTest, SmallestOffsetSetsTheMappingAndLag) {
  // Offsets 5 ms, 3 ms, then 4 ms.
  EXPECT_EQ(at(0, 5ms).host_ns, 5'000'000u);
  const auto second = at(10'000, 13ms);
  EXPECT_EQ(second.lag_ns, 0u);
  EXPECT_EQ(second.host_ns, 13'000'000u);
  const auto third = at(20'000, 24ms);
  EXPECT_EQ(third.lag_ns, 1'000'000u);
  EXPECT_EQ(third.host_ns, 23'000'000u);  // mapped with the 3 ms offset
}

TEST_F(TimelineTest, HostTimeNeverStepsBackLessThanAMillisecond) {
  at(10'000, 20ms);                  // offset 10 ms, host 20 ms
  const auto small = at(9'500, 29500us);  // late stamp (9.5 ms): host 19.5 ms is raised
  EXPECT_EQ(small.host_ns, 20'000'000u);
  const auto big = at(8'000, 30ms);  // host 18 ms: 2 ms back, taken as it comes
  EXPECT_EQ(big.host_ns, 18'000'000u);
}

TEST_F(TimelineTest, MinimumOlderThanAWindowIsForgotten) {
  // One very early arrival (offset 1 ms), then a steady 5 ms offset.
  at(0, 1ms);
  std::uint32_t stamp = 0;
  for (std::uint32_t i = 1; i < 2 * Timeline::kWindow; ++i) {
    stamp += 1000;
    const auto o = at(stamp, std::chrono::microseconds(stamp) + 5ms);
    if (i < 2 * Timeline::kWindow - 1) {
      EXPECT_EQ(o.lag_ns, 4'000'000u) << i;
    }
  }
  // Two windows later the early minimum is gone: the steady offset is the base.
  stamp += 1000;
  const auto o = at(stamp, std::chrono::microseconds(stamp) + 5ms);
  EXPECT_EQ(o.lag_ns, 0u);
  EXPECT_EQ(o.host_ns, std::uint64_t{stamp} * 1000 + 5'000'000u);
}

TEST(TimelineExports, ChecksDomainAndClock) {
  TavrinTimeline* t = tavrin_timeline_new();
  ASSERT_NE(t, nullptr);
  TavrinCatchEvent event{};
  event.stamp = 1000;
  TavrinTimePoint point{};
  ASSERT_TRUE(tavrin_timeline_observe(t, &event, 5'000'000, &point));
  EXPECT_EQ(point.box_us, 1000u);
  EXPECT_EQ(point.lag_ns, 0u);
  EXPECT_NEAR(static_cast<double>(point.host_ns), 5e6, 1e6);

  event.domain = 2;
  EXPECT_FALSE(tavrin_timeline_observe(t, &event, 6'000'000, &point));
  EXPECT_EQ(testing::last_error(), "event names no known clock domain");
  EXPECT_EQ(tavrin_timeline_samples(t, 0), 1u);

  TavrinInputEvent input{};
  input.stamp = 5;
  input.domain = 1;
  EXPECT_FALSE(tavrin_timeline_observe_input(t, &input, UINT64_MAX, &point));
  EXPECT_EQ(testing::last_error(), "now_ns is too large to be a monotonic reading");
  EXPECT_TRUE(tavrin_timeline_observe_input(t, &input, 1'000'000, &point));
  EXPECT_EQ(tavrin_timeline_samples(t, 1), 1u);
  tavrin_timeline_reset(t, 1);
  EXPECT_EQ(tavrin_timeline_samples(t, 1), 0u);
  EXPECT_EQ(tavrin_timeline_samples(t, 2), 0u);
  EXPECT_FALSE(tavrin_timeline_observe(nullptr, &event, 0, &point));
  tavrin_timeline_free(t);
  tavrin_timeline_free(nullptr);
}

}  // namespace
}  // namespace tavrin
