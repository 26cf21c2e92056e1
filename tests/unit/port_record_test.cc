// Text copying into fixed C arrays, and the TavrinPortInfo record built
// from a found port.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capi/convert.h"
#include "capi/ports.h"

namespace tavrin::capi {
namespace {

// text is what is copied; kept is what the 8-byte buffer should hold afterwards.
struct CopyCase {
  std::string text;
  std::string kept;
};

class CopyTextTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyTextTest, KeepsAtMostSizeMinusOneBytesAndZeroFillsTheRest) {
  char dst[8];
  // The 'X' fill shows any byte copy_text fails to overwrite.
  std::memset(dst, 'X', sizeof dst);
  copy_text(dst, GetParam().text);
  EXPECT_EQ(std::string(dst), GetParam().kept);
  // Every byte from the end of the kept text to the end of the buffer must be zero, not just the
  // one after it.
  for (std::size_t i = GetParam().kept.size(); i < sizeof dst; ++i) {
    EXPECT_EQ(dst[i], '\0') << "byte " << i;
  }
}

// An 8-byte buffer keeps at most 7 text bytes plus the nul, so "12345678" loses its last byte.
INSTANTIATE_TEST_SUITE_P(Texts, CopyTextTest,
                         ::testing::Values(CopyCase{"", ""}, CopyCase{"abc", "abc"},
                                           CopyCase{"1234567", "1234567"},    // exact fit
                                           CopyCase{"12345678", "1234567"},   // one too long
                                           CopyCase{"a much longer text", "a much "}));

TEST(CopyTextTest, ZeroSizedDestinationIsLeftAlone) {
  char dst[1] = {'X'};
  // With a size of 0, copy_text writes nothing, not even a terminator.
  copy_text(dst, 0, "abc");
  EXPECT_EQ(dst[0], 'X');
}

TEST(PortRecordTest, CarriesIdsAndSerial) {
  TavrinPortInfo out;
  // The 0xEE fill shows whether port_to_c writes every field, reserved included.
  std::memset(&out, 0xEE, sizeof out);
  ASSERT_TRUE(port_to_c(PortInfo{"/dev/ttyACM0", "SIM0001", 0x1A86, 0x55D3}, out));
  EXPECT_STREQ(out.path, "/dev/ttyACM0");
  EXPECT_EQ(out.vid, 0x1A86);
  EXPECT_EQ(out.pid, 0x55D3);
  EXPECT_STREQ(out.serial, "SIM0001");
  EXPECT_EQ(out.has_serial, 1);
  EXPECT_EQ(out.reserved, 0);
}

TEST(PortRecordTest, AbsentSerialIsAllZero) {
  TavrinPortInfo out;
  std::memset(&out, 0xEE, sizeof out);
  ASSERT_TRUE(port_to_c(PortInfo{"/dev/ttyACM0", std::nullopt, 0x1A86, 0x55D3}, out));
  EXPECT_EQ(out.has_serial, 0);
  // An absent serial leaves has_serial at 0 and the whole serial array zeroed.
  const char zeros[sizeof out.serial] = {};
  EXPECT_EQ(std::memcmp(out.serial, zeros, sizeof zeros), 0);
}

TEST(PortRecordTest, EmptySerialIsPresent) {
  TavrinPortInfo out;
  // An empty serial string still counts as present.
  ASSERT_TRUE(port_to_c(PortInfo{"/dev/ttyACM0", "", 0x1A86, 0x55D3}, out));
  EXPECT_EQ(out.has_serial, 1);
  EXPECT_STREQ(out.serial, "");
}

TEST(PortRecordTest, LongSerialKeeps127Bytes) {
  TavrinPortInfo out;
  ASSERT_TRUE(port_to_c(PortInfo{"/dev/ttyACM0", std::string(200, 'S'), 0x1A86, 0x55D3}, out));
  // A long serial is cut to 127 bytes plus the nul, and the record is still built.
  EXPECT_EQ(std::string(out.serial), std::string(127, 'S'));
  EXPECT_EQ(out.has_serial, 1);
}

TEST(PortRecordTest, PathMustFitWithItsNul) {
  TavrinPortInfo out;
  // "/dev/" is 5 bytes, so this path is 511 bytes, the longest that fits with its nul.
  const std::string longest = "/dev/" + std::string(511 - 5, 'p');
  ASSERT_TRUE(port_to_c(PortInfo{longest, std::nullopt, 1, 2}, out));
  EXPECT_EQ(std::string(out.path), longest);

  // Unlike the serial, a path that does not fit is never cut: port_to_c refuses the whole record.
  EXPECT_FALSE(port_to_c(PortInfo{longest + "p", std::nullopt, 1, 2}, out));
  EXPECT_FALSE(port_to_c(PortInfo{longest + "pppp", std::nullopt, 1, 2}, out));
}

}  // namespace
}  // namespace tavrin::capi
