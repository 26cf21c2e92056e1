// Rewrite rules through the C exports on a simulated box: the frames sent,
// every check in its order, the pool at its edges, the 32 slots, the
// imperfect-clone opt-in read from the box, the record and its undo, the
// box's table read back, and the record sent again to a fresh box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/rewrite.h"
#include "protocol/rewrite_payload.h"
#include "support/last_error.h"
#include "support/sim_session.h"

namespace tavrin {
namespace {

using testing::last_error;

// A C rule record; match and mask of equal bytes, lengths as given.
TavrinRewriteRule c_rule(uint8_t cls, uint8_t action, std::vector<uint8_t> match = {},
                         std::size_t payload_len = 0, uint16_t offset = 0) {
  TavrinRewriteRule r{};
  r.rewrite_class = cls;
  r.action = action;
  r.offset = offset;
  r.match_len = r.mask_len = static_cast<uint16_t>(match.size());
  std::copy_n(match.begin(), std::min<std::size_t>(match.size(), 16), r.match);
  std::memset(r.mask, 0xFF, std::min<std::size_t>(match.size(), 16));
  r.payload_len = static_cast<uint16_t>(payload_len);
  for (std::size_t i = 0; i < std::min<std::size_t>(payload_len, 512); ++i) {
    r.payload[i] = static_cast<uint8_t>(i);
  }
  return r;
}

// A HidIn Pass rule told apart by its id, carrying `payload_len` bytes.
TavrinRewriteRule pass_rule(uint16_t id, std::size_t payload_len) {
  TavrinRewriteRule r = c_rule(TAVRIN_REWRITE_HID_IN, TAVRIN_REWRITE_PASS, {}, payload_len);
  r.id = id;
  return r;
}

class Rewrite : public testing::SimSession {
 protected:
  Rewrite() { allow_imperfect(true); }

  TavrinStatus set(const TavrinRewriteRule& r) { return tavrin_device_set_rewrite(dev, &r); }
  std::size_t held() const { return desired()->rewrites().size(); }
  std::size_t option_queries() const {
    std::size_t n = 0;
    for (const Bytes& q : queries()) n += (q == Bytes{9, 0});
    return n;
  }
};

TEST_F(Rewrite, PatchRuleFrame) {
  TavrinRewriteRule r = c_rule(TAVRIN_REWRITE_HID_IN, TAVRIN_REWRITE_PATCH, {0x01}, 1, 2);
  r.id = 1;
  r.direction = TAVRIN_DIRECTION_POSITIVE;
  r.payload[0] = 0x7F;
  ASSERT_EQ(set(r), TAVRIN_OK) << last_error();
  EXPECT_EQ(sent(FrameType::Rewrite),
            (std::vector<Bytes>{
                {0x04, 0x01, 0x00, 0x01, 0x01, 0x02, 0x02, 0x00, 0x01, 0x01, 0xFF, 0x7F}}));
  EXPECT_EQ(queries(), (std::vector<Bytes>{{9, 0}}));  // the opt-in, read from the box
  ASSERT_EQ(box->rewrite_rules().size(), 1u);
  EXPECT_EQ(box->rewrite_rules()[0].payload, Bytes{0x7F});
}

TEST_F(Rewrite, ChecksInOrderSendNothing) {
  struct Case {
    const char* name;
    TavrinRewriteRule rule;
    TavrinStatus status;
    std::string message;
  };
  auto with = [](TavrinRewriteRule r, const std::function<void(TavrinRewriteRule&)>& f) {
    f(r);
    return r;
  };
  const Case cases[] = {
      {"mask shorter", with(c_rule(4, 0, {1, 2}), [](auto& r) { r.mask_len = 1; }),
       TAVRIN_ERR_REWRITE_MASK_LENGTH, "rewrite match and mask differ in length (match 2, mask 1)"},
      {"declared 20 and mask 19",
       with(c_rule(4, 0), [](auto& r) { r.match_len = 20, r.mask_len = 19; }),
       TAVRIN_ERR_REWRITE_MASK_LENGTH,
       "rewrite match and mask differ in length (match 20, mask 19)"},
      {"declared 20 and 20", with(c_rule(4, 0), [](auto& r) { r.match_len = r.mask_len = 20; }),
       TAVRIN_ERR_REWRITE_MATCH_TOO_LONG, "rewrite match has 20 bytes; at most 16 are compared"},
      {"With", with(c_rule(4, 0), [](auto& r) { r.direction = TAVRIN_DIRECTION_WITH; }),
       TAVRIN_ERR_DIRECTION_BEFORE_BEARING,
       "With is measured against the bearing at emit time, which a rewrite rule is addressed "
       "before; use Both, Positive or Negative"},
      {"Drop on Control", c_rule(TAVRIN_REWRITE_CONTROL, TAVRIN_REWRITE_DROP),
       TAVRIN_ERR_REWRITE_ACTION_CLASS, "Drop is not valid on a Control rewrite rule"},
      {"Drop on Any", c_rule(TAVRIN_REWRITE_ANY, TAVRIN_REWRITE_DROP),
       TAVRIN_ERR_REWRITE_ACTION_CLASS, "Drop is not valid on a Any rewrite rule"},
      {"Answer on HidIn", c_rule(TAVRIN_REWRITE_HID_IN, TAVRIN_REWRITE_ANSWER),
       TAVRIN_ERR_REWRITE_ACTION_CLASS, "Answer is not valid on a HidIn rewrite rule"},
      {"frame room", c_rule(TAVRIN_REWRITE_CONTROL, TAVRIN_REWRITE_PASS, Bytes(16, 1), 470),
       TAVRIN_ERR_REWRITE_HEAD_OVERFLOW,
       "Pass rewrite payload of 470 bytes at offset 0 exceeds the 469-byte head the box holds "
       "for a Control rule"},
      {"patch past head",
       c_rule(TAVRIN_REWRITE_HID_OUT, TAVRIN_REWRITE_PATCH, {}, 5, 60),
       TAVRIN_ERR_REWRITE_HEAD_OVERFLOW,
       "Patch rewrite payload of 5 bytes at offset 60 exceeds the 64-byte head the box holds "
       "for a HidOut rule"},
      {"replace past head", c_rule(TAVRIN_REWRITE_EMIT, TAVRIN_REWRITE_REPLACE, {}, 65),
       TAVRIN_ERR_REWRITE_HEAD_OVERFLOW,
       "Replace rewrite payload of 65 bytes at offset 0 exceeds the 64-byte head the box holds "
       "for a Emit rule"},
      {"reply patch past control head",
       c_rule(TAVRIN_REWRITE_CONTROL, TAVRIN_REWRITE_REPLY_PATCH, {}, 10, 2050),
       TAVRIN_ERR_REWRITE_HEAD_OVERFLOW,
       "ReplyPatch rewrite payload of 10 bytes at offset 2050 exceeds the 2056-byte head the box "
       "holds for a Control rule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(set(c.rule), c.status);
    EXPECT_EQ(last_error(), c.message);
  }
  EXPECT_TRUE(queries().empty());  // every one refused before the box was asked
  EXPECT_TRUE(sent(FrameType::Rewrite).empty());
  EXPECT_EQ(held(), 0u);
}

TEST_F(Rewrite, AcceptedEdges) {
  const TavrinRewriteRule cases[] = {
      c_rule(TAVRIN_REWRITE_ANY, TAVRIN_REWRITE_PASS),
      c_rule(TAVRIN_REWRITE_CONTROL, TAVRIN_REWRITE_PATCH, {}, 5, 60),
      c_rule(TAVRIN_REWRITE_HID_OUT, TAVRIN_REWRITE_PATCH, {}, 4, 60),  // ends at the head
      c_rule(TAVRIN_REWRITE_CONTROL, TAVRIN_REWRITE_PASS, Bytes(16, 2), 469),
      c_rule(TAVRIN_REWRITE_HID_IN, TAVRIN_REWRITE_REPLACE, {3}, 64),
      c_rule(TAVRIN_REWRITE_CONTROL, TAVRIN_REWRITE_NAK, {4}),
  };
  for (const auto& r : cases) {
    SCOPED_TRACE(static_cast<int>(r.rewrite_class));
    EXPECT_EQ(set(r), TAVRIN_OK) << last_error();
  }
  EXPECT_EQ(held(), std::size(cases));
  EXPECT_EQ(box->rewrite_rules().size(), std::size(cases));  // the box took each one too
}

TEST_F(Rewrite, PayloadOverFiveHundredTwelveIsCut) {
  TavrinRewriteRule r = c_rule(TAVRIN_REWRITE_CONTROL, TAVRIN_REWRITE_ANSWER);
  r.payload_len = 600;
  EXPECT_EQ(set(r), TAVRIN_ERR_REWRITE_HEAD_OVERFLOW);
  EXPECT_EQ(last_error(),
            "Answer rewrite payload of 512 bytes at offset 0 exceeds the 501-byte head the box "
            "holds for a Control rule");
}

TEST_F(Rewrite, PoolAtItsEdges) {
  // Five rules of 400 bytes: 2000 held.
  for (uint16_t id = 0; id < 5; ++id) ASSERT_EQ(set(pass_rule(id, 400)), TAVRIN_OK) << last_error();
  forget_frames();
  EXPECT_EQ(set(pass_rule(9, 49)), TAVRIN_ERR_REWRITE_POOL_FULL);
  EXPECT_EQ(last_error(),
            "rewrite payload of 49 bytes exceeds the 48 bytes left in the 2048-byte pool; remove "
            "a rule or shorten a payload first");
  EXPECT_TRUE(sent(FrameType::Rewrite).empty());
  EXPECT_EQ(held(), 5u);
  // Exactly filling the pool is fine, one byte more is not.
  ASSERT_EQ(set(pass_rule(9, 48)), TAVRIN_OK) << last_error();
  EXPECT_EQ(box->rewrite_rules().size(), 6u);
  EXPECT_EQ(set(pass_rule(10, 1)), TAVRIN_ERR_REWRITE_POOL_FULL);
  EXPECT_EQ(last_error(),
            "rewrite payload of 1 bytes exceeds the 0 bytes left in the 2048-byte pool; remove a "
            "rule or shorten a payload first");
  // A replaced rule's own payload does not count: with the pool full, rule
  // 0 can still change its content and keep its 400 bytes, but not grow.
  TavrinRewriteRule changed = pass_rule(0, 400);
  changed.action = TAVRIN_REWRITE_DROP;
  ASSERT_EQ(set(changed), TAVRIN_OK) << last_error();
  EXPECT_EQ(desired()->rewrites().back().action, RewriteAction::Drop);  // moved to the end
  EXPECT_EQ(set(pass_rule(0, 401)), TAVRIN_ERR_REWRITE_POOL_FULL);
  EXPECT_EQ(last_error(),
            "rewrite payload of 401 bytes exceeds the 400 bytes left in the 2048-byte pool; "
            "remove a rule or shorten a payload first");
  std::size_t box_pool = 0;
  for (const auto& rule : box->rewrite_rules()) box_pool += rule.payload.size();
  EXPECT_EQ(box_pool, 2048u);
}

TEST_F(Rewrite, ThirtyTwoSlots) {
  for (uint16_t id = 0; id < 32; ++id) ASSERT_EQ(set(pass_rule(id, 1)), TAVRIN_OK) << last_error();
  forget_frames();
  EXPECT_EQ(set(pass_rule(32, 1)), TAVRIN_ERR_REWRITE_RULES_FULL);
  EXPECT_EQ(last_error(), "all 32 rewrite rules are in use; remove one first");
  EXPECT_TRUE(sent(FrameType::Rewrite).empty());
  // A held identity with a new payload replaces it and moves to the end.
  ASSERT_EQ(set(pass_rule(3, 2)), TAVRIN_OK) << last_error();
  EXPECT_EQ(held(), 32u);
  EXPECT_EQ(desired()->rewrites().back().id, 3);
  EXPECT_EQ(desired()->rewrites()[3].id, 4);
  EXPECT_EQ(box->rewrite_rules().size(), 32u);
}

TEST_F(Rewrite, OptInOffRefusesSettingButNotRemoving) {
  allow_imperfect(false);
  const TavrinRewriteRule r = pass_rule(1, 4);
  EXPECT_EQ(set(r), TAVRIN_ERR_IMPERFECT_CLONE_OFF);
  EXPECT_EQ(last_error(),
            "advanced control (§3.14) needs the imperfect-clone opt-in, which the box reports "
            "off; call allow_imperfect_clones(true) first");
  EXPECT_TRUE(sent(FrameType::Rewrite).empty());
  EXPECT_EQ(option_queries(), 1u);
  EXPECT_EQ(held(), 0u);

  ASSERT_EQ(tavrin_device_remove_rewrite(dev, &r), TAVRIN_OK) << last_error();
  EXPECT_EQ(sent(FrameType::Rewrite),
            (std::vector<Bytes>{{0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}));
  EXPECT_EQ(option_queries(), 1u);  // removing does not ask
}

TEST_F(Rewrite, AnUnansweredOptInQueryIsReturnedUnchanged) {
  box->override_option_reply(0, Bytes{9, 0});  // too short to decode
  EXPECT_EQ(set(pass_rule(1, 1)), TAVRIN_ERR_NO_VALID_REPLY);
  EXPECT_TRUE(sent(FrameType::Rewrite).empty());
}

TEST_F(Rewrite, RemoveAndClear) {
  ASSERT_EQ(set(pass_rule(1, 4)), TAVRIN_OK);
  ASSERT_EQ(set(pass_rule(2, 4)), TAVRIN_OK);
  // Only the identity matters for a removal: another action and payload.
  TavrinRewriteRule other = pass_rule(1, 100);
  other.action = TAVRIN_REWRITE_DROP;
  ASSERT_EQ(tavrin_device_remove_rewrite(dev, &other), TAVRIN_OK) << last_error();
  EXPECT_EQ(held(), 1u);
  EXPECT_EQ(box->rewrite_rules().size(), 1u);
  ASSERT_EQ(tavrin_device_clear_rewrite(dev), TAVRIN_OK);
  EXPECT_EQ(sent(FrameType::Rewrite).back(), (Bytes{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(held(), 0u);
  EXPECT_TRUE(box->rewrite_rules().empty());
}

TEST_F(Rewrite, RemovingAMatchTooLongForTheWireIsRefused) {
  RewriteRule rule;
  rule.match = Bytes(300, 1);
  rule.mask = Bytes(300, 1);
  const auto removed = remove_rewrite(device(), rule);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), ErrorKind::RewriteMatchTooLong);
  EXPECT_TRUE(sent(FrameType::Rewrite).empty());
}

TEST_F(Rewrite, AFailedWriteLeavesTheRecordAsItWas) {
  ASSERT_EQ(set(pass_rule(1, 4)), TAVRIN_OK);
  ASSERT_EQ(set(pass_rule(2, 8)), TAVRIN_OK);
  const std::vector<StoredRewrite> before = desired()->rewrites();
  const TavrinRewriteRule changed = pass_rule(1, 9);
  const TavrinRewriteRule fresh = pass_rule(3, 1);
  const TavrinRewriteRule first = pass_rule(1, 4);
  struct Step {
    const char* name;
    bool asks_first;  // the opt-in query is written before the rule
    std::function<TavrinStatus()> call;
  };
  const Step steps[] = {
      {"replace", true, [&] { return set(changed); }},
      {"add", true, [&] { return set(fresh); }},
      {"remove", false, [&] { return tavrin_device_remove_rewrite(dev, &first); }},
      {"clear", false, [&] { return tavrin_device_clear_rewrite(dev); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.asks_first) {
      // Let the query through, then fail the write after it.
      box->set_receive_observer([this](const sim::Frame& f) {
        if (f.type == FrameType::Query) transport->fail_next_writes(1);
      });
    } else {
      transport->fail_next_writes(1);
    }
    EXPECT_EQ(s.call(), TAVRIN_ERR_IO);
    box->set_receive_observer(nullptr);
    EXPECT_EQ(desired()->rewrites(), before);
  }
  EXPECT_EQ(box->rewrite_rules().size(), 2u);
}

TEST_F(Rewrite, TableAndEntryQueries) {
  TavrinRewriteRule control = c_rule(TAVRIN_REWRITE_CONTROL, TAVRIN_REWRITE_ANSWER, {0x80, 6}, 18);
  control.id = 0x0102;
  control.direction = TAVRIN_DIRECTION_IN;
  control.offset = 3;
  ASSERT_EQ(set(pass_rule(7, 10)), TAVRIN_OK);
  ASSERT_EQ(set(control), TAVRIN_OK) << last_error();

  TavrinRewriteTable table;
  std::memset(&table, 0xCC, sizeof table);
  ASSERT_EQ(tavrin_device_query_rewrite(dev, &table), TAVRIN_OK) << last_error();
  EXPECT_EQ(table.flag, 1);        // the simulator reports its opt-in
  EXPECT_EQ(table.table_byte, 30);  // and its free slots
  ASSERT_EQ(table.count, 2);
  EXPECT_EQ(table.entries[1].rewrite_class, TAVRIN_REWRITE_CONTROL);
  EXPECT_EQ(table.entries[1].id, 0x0102);
  EXPECT_EQ(table.entries[1].direction, TAVRIN_DIRECTION_IN);
  EXPECT_EQ(table.entries[1].action, TAVRIN_REWRITE_ANSWER);
  EXPECT_EQ(table.entries[1].value8, 2);    // match length
  EXPECT_EQ(table.entries[1].value32, 10u);  // pool offset after the first rule
  EXPECT_EQ(table.entries[1].value16, 18);  // payload length
  EXPECT_EQ(table.entries[1].reserved0 | table.entries[1].reserved1, 0);
  const TavrinRewriteEntry zero{};
  EXPECT_EQ(std::memcmp(&table.entries[2], &zero, sizeof zero), 0);

  TavrinRewriteRule out;
  std::memset(&out, 0xCC, sizeof out);
  ASSERT_EQ(tavrin_device_query_rewrite_entry(dev, 1, &out), TAVRIN_OK) << last_error();
  EXPECT_EQ(std::memcmp(&out, &control, sizeof out), 0);

  EXPECT_EQ(tavrin_device_query_rewrite_entry(dev, 5, &out), TAVRIN_ERR_NO_VALID_REPLY);
  EXPECT_EQ(tavrin_device_query_rewrite_entry(nullptr, 0, &out), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null pointer");
  EXPECT_EQ(tavrin_device_query_rewrite(dev, nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
}

TEST_F(Rewrite, ArgumentChecks) {
  TavrinRewriteRule r = pass_rule(1, 1);
  EXPECT_EQ(tavrin_device_set_rewrite(nullptr, &r), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null pointer");
  EXPECT_EQ(tavrin_device_remove_rewrite(dev, nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null pointer");
  EXPECT_EQ(tavrin_device_clear_rewrite(nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(last_error(), "null device handle");
  using Spoil = std::function<void(TavrinRewriteRule&)>;
  const Spoil spoils[] = {
      [](TavrinRewriteRule& x) { x.rewrite_class = 3; },
      [](TavrinRewriteRule& x) { x.rewrite_class = 10; },
      [](TavrinRewriteRule& x) { x.direction = 5; },
      [](TavrinRewriteRule& x) { x.action = 9; },
  };
  for (const Spoil& bad : spoils) {
    TavrinRewriteRule b = r;
    bad(b);
    EXPECT_EQ(tavrin_device_set_rewrite(dev, &b), TAVRIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(last_error(), "invalid rewrite class, action or direction");
    EXPECT_EQ(tavrin_device_remove_rewrite(dev, &b), TAVRIN_ERR_INVALID_ARGUMENT);
  }
  EXPECT_TRUE(queries().empty());
  EXPECT_TRUE(sent(FrameType::Rewrite).empty());
}

TEST_F(Rewrite, RecordSentAgainRestoresAFreshBox) {
  TavrinRewriteRule control = c_rule(TAVRIN_REWRITE_CONTROL, TAVRIN_REWRITE_REPLY_PATCH, {1, 2},
                                     30, 100);
  control.direction = TAVRIN_DIRECTION_OUT;
  ASSERT_EQ(set(control), TAVRIN_OK) << last_error();
  ASSERT_EQ(set(pass_rule(4, 40)), TAVRIN_OK);
  ASSERT_EQ(set(c_rule(TAVRIN_REWRITE_VENDOR_BULK, TAVRIN_REWRITE_DROP, {9})), TAVRIN_OK);
  std::vector<RewriteRule> original;
  for (uint8_t i = 0; i < 3; ++i) {
    auto rule = query_rewrite_entry(device(), i);
    ASSERT_TRUE(rule);
    original.push_back(*rule);
  }
  auto original_table = query_rewrite(device());
  ASSERT_TRUE(original_table);

  // A restart without a hello: the session's own recovery would otherwise
  // race the emptiness check below.
  box->restart_without_hello();
  ASSERT_TRUE(box->rewrite_rules().empty());
  ASSERT_TRUE(device().link().reapply());
  for (uint8_t i = 0; i < 3; ++i) {
    auto rule = query_rewrite_entry(device(), i);
    ASSERT_TRUE(rule);
    EXPECT_EQ(*rule, original[i]);
  }
  auto restored_table = query_rewrite(device());
  ASSERT_TRUE(restored_table);
  EXPECT_EQ(*restored_table, *original_table);
}

}  // namespace
}  // namespace tavrin
