// Log lines: payload decoding and the drop-oldest queue of the link.
#include "link/logs.h"

#include <gtest/gtest.h>

#include "util/utf8.h"

namespace tavrin {
namespace {

TEST(Logs, QueueKeepsTheNewest1024Lines) {
  LogQueue q(kLogQueueCapacity);
  // Pushing 1030 lines into capacity 1024 drops the oldest 6, so "7" comes out first and "1030"
  // last.
  for (int i = 1; i <= 1030; ++i) logs::push(q, LogLine{1, std::to_string(i)});
  EXPECT_EQ(q.size(), 1024u);
  EXPECT_EQ(q.try_pop()->text, "7");
  std::string last;
  while (auto l = q.try_pop()) last = l->text;
  EXPECT_EQ(last, "1030");
}

TEST(Logs, PushAfterCloseIsDiscardedQuietly) {
  // Pushing after close leaves the queue empty and raises no error.
  LogQueue q(2);
  q.close();
  logs::push(q, LogLine{1, "x"});
  EXPECT_EQ(q.size(), 0u);
}

TEST(Utf8, LossyReplacesEachIllFormedPart) {
  // The lambda only turns the brace list into a byte vector for utf8_lossy.
  const auto lossy = [](std::vector<std::uint8_t> b) { return utf8_lossy(b); };
  EXPECT_EQ(lossy({'o', 'k'}), "ok");
  EXPECT_EQ(lossy({0xC3, 0xA9}), "\xC3\xA9");
  EXPECT_EQ(lossy({0xFF}), "\xEF\xBF\xBD");
  EXPECT_EQ(lossy({0xE2, 0x82}), "\xEF\xBF\xBD");              // truncated 3-byte sequence
  // An ill-formed sequence is replaced byte by byte where no valid prefix exists, giving one
  // U+FFFD per byte; a truncated but valid prefix gets a single U+FFFD.
  EXPECT_EQ(lossy({0xC0, 0xAF}), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong: two bad bytes
  EXPECT_EQ(lossy({0xED, 0xA0, 0x80}),                         // surrogate
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(lossy({0xF0, 0x9F, 0x98, 0x80, 'a'}), "\xF0\x9F\x98\x80" "a");
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("a\xC3"));
}

}  // namespace
}  // namespace tavrin
