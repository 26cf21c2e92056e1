// UTF-8 validation and lossy decoding of box text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/utf8.h"

namespace tavrin {
namespace {

#define FFFD "\xEF\xBF\xBD"

struct Case {
  const char* name;
  std::string bytes;
  std::string lossy;
};

const Case kCases[] = {
    {"empty", "", ""},
    {"ascii", "mouse 1", "mouse 1"},
    {"two-byte", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"three-byte", "\xE2\x82\xAC", "\xE2\x82\xAC"},
    {"four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"lone continuation", "a\x80z", "a" FFFD "z"},
    {"invalid lead bytes", "\xFF\xF5\xC0", FFFD FFFD FFFD},
    {"overlong two-byte", "\xC0\x80", FFFD FFFD},
    {"overlong three-byte", "\xE0\x80\x80", FFFD FFFD FFFD},
    {"surrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
    {"above U+10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
    {"truncated three-byte is one replacement", "\xE2\x82" "A", FFFD "A"},
    {"truncated four-byte at the end", "ok\xF0\x9F\x98", "ok" FFFD},
    {"sequence cut by a new lead", "\xE2\xE2\x82\xAC", FFFD "\xE2\x82\xAC"},
};

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Utf8, LossyDecoding) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(bytes_of(c.bytes)), c.lossy);
  }
}

TEST(Utf8, ValidOnlyWhenNothingIsReplaced) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.lossy);
    EXPECT_TRUE(is_valid_utf8(c.lossy));
  }
}

}  // namespace
}  // namespace tavrin
