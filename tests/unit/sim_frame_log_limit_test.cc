// A bounded frame log keeps the newest frames and never grows past twice
// its limit.
#include <gtest/gtest.h>

#include "sim/frame_log.h"

namespace tavrin::sim {
namespace {

TEST(FrameLogLimit, KeepsTheNewestFramesWithinTwiceTheLimit) {
  FrameLog log;
  log.limit(10);
  for (int i = 0; i < 95; ++i) {
    log.record(Frame{FrameType::Query, static_cast<std::uint8_t>(i), {}});
    ASSERT_LT(log.size(), 20u);
  }
  const auto frames = log.all();
  ASSERT_GE(frames.size(), 10u);
  EXPECT_EQ(frames.back().seq, 94);
  EXPECT_EQ(frames.front().seq, 95 - frames.size());
}

}  // namespace
}  // namespace tavrin::sim
