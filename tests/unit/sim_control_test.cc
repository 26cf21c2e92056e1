// The simulated box's side of transforms, rewrite rules and patches: what
// it refuses as the box would, and what it reports back. The Box forgets
// all three on a restart (checked through the sessions in the transform,
// rewrite and patch tests).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/patch_set.h"
#include "sim/rewrite_rules.h"
#include "sim/transform_table.h"

namespace tavrin::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes transform(std::uint8_t op, std::uint8_t sc, std::uint16_t sid, std::uint8_t dc,
                std::uint16_t did, bool add = true) {
  return {op, sc, static_cast<std::uint8_t>(sid), static_cast<std::uint8_t>(sid >> 8), dc,
          static_cast<std::uint8_t>(did), static_cast<std::uint8_t>(did >> 8),
          static_cast<std::uint8_t>(add)};
}

TEST(SimTransforms, RefusesWhatTheBoxCannotRoute) {
  TransformTable t;
  const Bytes refused[] = {
      transform(2, 3, 0, 3, 1),     // op 2
      transform(1, 3, 0, 3, 4),     // axis 4
      transform(1, 4, 0, 3, 1),     // class 4
      transform(1, 0, 0, 0, 1),     // swap of buttons
      transform(0, 1, 4, 0, 1),     // a key as source
      transform(0, 3, 0, 0, 1),     // axis onto a button
      transform(0, 3, 2, 3, 2),     // one field as both ends
      transform(0, 0, 5, 1, 4),     // button 5 on a five-button clone
      Bytes{1, 3, 0, 0, 3, 1, 0},   // short
  };
  for (const Bytes& p : refused) {
    SCOPED_TRACE(::testing::PrintToString(p));
    EXPECT_FALSE(t.apply(p, 5));
  }
  EXPECT_TRUE(t.entries().empty());
  EXPECT_TRUE(t.refused_since_clear());
  EXPECT_EQ(t.reply(), (Bytes{16, 1, 0}));
  t.clear();
  EXPECT_EQ(t.reply(), (Bytes{16, 0, 0}));
}

TEST(SimTransforms, HoldsThirtyTwoPairsAndReplacesInPlace) {
  TransformTable t;
  for (std::uint16_t k = 0; k < 32; ++k) ASSERT_TRUE(t.apply(transform(0, 0, 0, 1, k), 5));
  EXPECT_FALSE(t.apply(transform(0, 0, 0, 1, 32), 5));
  ASSERT_FALSE(t.apply(transform(1, 3, 0, 3, 1), 5));  // still full
  ASSERT_TRUE(t.apply(transform(0, 0, 0, 1, 7, false), 5));    // remove
  ASSERT_TRUE(t.apply(transform(1, 3, 0, 3, 1), 5));
  ASSERT_TRUE(t.apply(transform(0, 3, 0, 3, 1), 5));  // same pair, new op
  EXPECT_EQ(t.entries().size(), 32u);
  EXPECT_EQ(t.entries().back().op, 0);
  ASSERT_TRUE(t.apply(Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 5));
  EXPECT_TRUE(t.entries().empty());
}

Bytes rule(std::uint8_t cls, std::uint8_t action, std::size_t payload_len, std::uint8_t op = 1,
           std::uint16_t id = 0, std::uint8_t direction = 0, std::uint16_t offset = 0,
           Bytes match = {}) {
  Bytes p{cls, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), direction, op,
          action, static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
          static_cast<std::uint8_t>(match.size())};
  p.insert(p.end(), match.begin(), match.end());
  p.insert(p.end(), match.begin(), match.end());
  p.insert(p.end(), payload_len, 0x5A);
  return p;
}

TEST(SimRewrite, RefusesAsTheBoxWould) {
  RewriteRules r;
  EXPECT_FALSE(r.apply(rule(4, 0, 0), false));  // no opt-in
  const Bytes refused[] = {
      rule(3, 0, 0),                                   // not a traffic class
      rule(8, 1, 0),                                   // Drop on Control
      rule(255, 1, 0),                                 // Drop on Any
      rule(4, 4, 0),                                   // Answer off Control
      rule(4, 9, 0),                                   // action 9
      rule(4, 0, 0, 1, 0, 3),                          // With
      rule(4, 0, 0, 1, 0, 0, 0, Bytes(17, 1)),         // 17-byte match
      rule(5, 2, 5, 1, 0, 0, 60),                      // patch past the 64-byte head
      rule(6, 3, 65),                                  // replacement past the head
      rule(8, 7, 10, 1, 0, 0, 2050),                   // reply patch past 2056
      rule(4, 0, 0, 2),                                // operation 2
  };
  for (const Bytes& p : refused) {
    SCOPED_TRACE(::testing::PrintToString(p));
    EXPECT_FALSE(r.apply(p, true));
  }
  EXPECT_TRUE(r.rules().empty());
  EXPECT_TRUE(r.apply(rule(8, 2, 5, 1, 0, 0, 60), true));
}

TEST(SimRewrite, PoolAndSlots) {
  RewriteRules r;
  for (std::uint16_t id = 0; id < 4; ++id) ASSERT_TRUE(r.apply(rule(4, 0, 500, 1, id), true));
  EXPECT_FALSE(r.apply(rule(4, 0, 49, 1, 9), true));
  ASSERT_TRUE(r.apply(rule(4, 0, 48, 1, 9), true));
  EXPECT_EQ(r.pool_used(), 2048u);
  EXPECT_FALSE(r.apply(rule(4, 0, 1, 1, 10), true));
  ASSERT_TRUE(r.apply(rule(4, 0, 400, 1, 0), true));  // its own 500 bytes are free to reuse
  EXPECT_EQ(r.rules().back().id, 0);                   // changed: moved to the end
  r.clear();
  for (std::uint16_t id = 0; id < 32; ++id) ASSERT_TRUE(r.apply(rule(4, 0, 0, 1, id), true));
  EXPECT_FALSE(r.apply(rule(4, 0, 0, 1, 32), true));
  EXPECT_EQ(r.table_reply(true)[2], 0);  // no free slot
  // Removal needs no opt-in.
  ASSERT_TRUE(r.apply(rule(4, 0, 0, 0, 31), false));
  EXPECT_EQ(r.rules().size(), 31u);
  ASSERT_TRUE(r.apply(Bytes{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, false));
  EXPECT_TRUE(r.rules().empty());
}

TEST(SimRewrite, RuleReplyEchoesTheRule) {
  RewriteRules r;
  const Bytes frame = rule(8, 4, 3, 1, 0x0102, 1, 9, Bytes{0x80, 0x06});
  ASSERT_TRUE(r.apply(frame, true));
  Bytes want{13, 0};
  want.insert(want.end(), frame.begin(), frame.end());
  EXPECT_EQ(r.rule_reply(0), want);
  EXPECT_EQ(r.rule_reply(1), (Bytes{13, 1}));
}

TEST(SimPatches, StagesAppliesAndRefuses) {
  PatchSet p;
  EXPECT_FALSE(p.apply(Bytes{5, 0, 0, 0, 0}, true));  // section 5
  EXPECT_FALSE(p.apply(Bytes{1, 0, 0, 0}, true));     // short
  EXPECT_FALSE(p.apply(Bytes{0xFE}, false));          // apply without the opt-in
  EXPECT_EQ(p.set_reply(), (Bytes{14, 0x02, 0}));
  ASSERT_TRUE(p.apply(Bytes{2, 0, 1, 0x10, 0, 0xAA}, true));
  ASSERT_TRUE(p.apply(Bytes{0xFE}, true));
  EXPECT_EQ(p.set_reply(), (Bytes{14, 0x03, 1, 2, 0, 1, 0x10, 0, 1, 0}));
  EXPECT_EQ(p.patch_reply(0), (Bytes{15, 0, 2, 0, 1, 0x10, 0, 0xAA}));
  ASSERT_TRUE(p.apply(Bytes{0xFF}, false));
  EXPECT_EQ(p.set_reply(), (Bytes{14, 0, 0}));
  for (std::size_t i = 0; i < PatchSet::kCapacity; ++i) ASSERT_TRUE(p.apply(Bytes{0, 0, 0, 0, 0}, true));
  EXPECT_FALSE(p.apply(Bytes{0, 0, 0, 0, 0}, true));
}

}  // namespace
}  // namespace tavrin::sim
