// Optional durations as 16-bit millisecond counts.
#include <gtest/gtest.h>

#include <chrono>

#include "types/optional_duration.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Wire 0 means no duration, so any present duration, even zero or negative, encodes to at least 1;
// others truncate to whole milliseconds and saturate at 65535, e.g. 2s + 345678901ns is
// 2345.678901 ms, which encodes as 2345.
TEST(OptionalDuration, Encode) {
  struct Case {
    const char* name;
    OptionalDuration duration;
    std::uint16_t wire;
  };
  const Case cases[] = {
      {"none", std::nullopt, 0},
      {"zero is still a duration", 0ns, 1},
      {"below a millisecond", 999us, 1},
      {"one millisecond", 1ms, 1},
      {"truncated, not rounded", 1999999ns, 1},
      {"seconds and nanoseconds", 2s + 345678901ns, 2345},
      {"largest", 65535ms, 65535},
      {"saturates", 65536ms, 65535},
      {"saturates far above", 24h, 65535},
      {"negative counts as zero", -5ms, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SCOPED_TRACE names the failing case in the report.
    EXPECT_EQ(encode_optional_duration(c.duration), c.wire);
  }
}

TEST(OptionalDuration, Decode) {
  EXPECT_EQ(decode_optional_duration(0), std::nullopt);
  // A present duration shorter than 1 ms encodes to 1 and so decodes as 1 ms, not as its original
  // value.
  EXPECT_EQ(decode_optional_duration(1), OptionalDuration(1ms));
  EXPECT_EQ(decode_optional_duration(65535), OptionalDuration(65535ms));
}

TEST(OptionalDuration, RoundTripsWholeMilliseconds) {
  for (std::uint16_t wire : {1, 2, 500, 1000, 65534, 65535}) {
    // Only whole-millisecond wire values 1 to 65535 survive a decode then encode unchanged.
    EXPECT_EQ(encode_optional_duration(decode_optional_duration(wire)), wire);
  }
}

}  // namespace
}  // namespace tavrin
