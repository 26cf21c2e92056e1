// Decoding the box's caught-event frames and its catch-state reply: every
// malformed frame gives nothing at all.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/caught_event.h"
#include "protocol/resp.h"

namespace tavrin {
namespace {

TEST(CaughtEvent, DecodesEachKind) {
  const Bytes motion = {0x10, 0x00, 0x00, 0x00, 0x07, 0xFD, 0xFF, 0x02, 0x00, 0x01, 0x00, 0x00, 0x80, 0xEE};
  auto m = decode_caught_event(FrameType::CaughtMotion, motion);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->stamp, 0x10u);
  EXPECT_EQ(m->domain, 1);  // any non-zero byte is clock 1
  EXPECT_EQ(*m->motion(), (MotionEvent{-3, 2, 1, -32768}));

  const Bytes usage = {1, 0, 0, 0, 0, 1, 1, 2, 1, 4, 0, 1, 5, 0};
  auto u = decode_caught_event(FrameType::CaughtUsage, usage);
  ASSERT_TRUE(u);
  EXPECT_EQ(*u->usage(), (UsageEvent{Class::Key, Direction::Positive, {Usage::key(4), Usage::key(5)}}));

  const Bytes traffic = {2, 0, 0, 0, 0, 8, 0x34, 0x12, 2, 0x81, 0x2C, 0x01, 0xAA, 0xBB};
  auto t = decode_caught_event(FrameType::CaughtTraffic, traffic);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t->traffic(),
            (TrafficEvent{CatchClass::Control, 0x1234, Direction::Negative, 0x81, 300, {0xAA, 0xBB}}));
  EXPECT_EQ(encode_caught_event(*t), traffic);
  EXPECT_EQ(encode_caught_event(*u), usage);
}

TEST(CaughtEvent, MalformedFramesGiveNothing) {
  struct Case {
    const char* name;
    FrameType type;
    Bytes payload;
  };
  const std::vector<Case> cases = {
      {"motion of 12 bytes", FrameType::CaughtMotion, Bytes(12, 0)},
      {"usage of 6 bytes", FrameType::CaughtUsage, Bytes(6, 0)},
      {"usage class 3", FrameType::CaughtUsage, {0, 0, 0, 0, 0, 3, 0, 0}},
      {"usage edge 5", FrameType::CaughtUsage, {0, 0, 0, 0, 0, 0, 5, 0}},
      {"usage list cut short", FrameType::CaughtUsage, {0, 0, 0, 0, 0, 0, 1, 2, 0, 5, 0, 0}},
      {"usage list with class 3", FrameType::CaughtUsage, {0, 0, 0, 0, 0, 0, 1, 1, 3, 5, 0}},
      {"usage without a list", FrameType::CaughtUsage, Bytes(7, 0)},
      {"traffic of 11 bytes", FrameType::CaughtTraffic, Bytes(11, 0)},
      {"traffic class 12", FrameType::CaughtTraffic, {0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0}},
      {"traffic direction 5", FrameType::CaughtTraffic, {0, 0, 0, 0, 0, 4, 0, 0, 5, 0, 0, 0}},
      {"not an event frame", FrameType::Log, Bytes(20, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode_caught_event(c.type, c.payload));
  }
}

Bytes catch_state(std::uint8_t announced, std::vector<Bytes> entries) {
  Bytes p = {7, 0x03, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0xFF, 0xFF, 0xFF, announced};
  for (const Bytes& e : entries) p.insert(p.end(), e.begin(), e.end());
  return p;
}

TEST(CatchStateReply, DecodesFieldsAndSkipsEntriesThatNameNothing) {
  const Bytes reply = catch_state(5, {{0xFF, 0xFF, 0xFF, 0, 0, 1, 0},
                                      {13, 0, 0, 0, 0, 0, 0},       // class 13: skipped
                                      {4, 2, 0, 1, 16, 0x34, 0x12}});
  auto s = parse_catch_state(reply);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->flag);
  EXPECT_EQ(s->counter1, 1u);
  EXPECT_EQ(s->counter2, 2u);
  EXPECT_FALSE(s->signed_value);
  EXPECT_EQ(s->value16, -2);
  EXPECT_FALSE(s->duration_ms);
  ASSERT_EQ(s->entries.size(), 2u);  // 5 announced, room for 3, one skipped
  EXPECT_EQ(s->entries[0].filter, CatchFilter::everything());
  EXPECT_EQ(s->entries[0].value, 1);
  EXPECT_EQ(s->entries[1].filter,
            CatchFilter::with_capture(CatchFilter::exact(CatchClass::HidIn, 2, Direction::Positive), 16));
  EXPECT_EQ(s->entries[1].value, 0x1234);

  Bytes short_reply = catch_state(0, {});
  short_reply.pop_back();
  EXPECT_FALSE(parse_catch_state(short_reply));
  EXPECT_FALSE(parse_resp(short_reply));
  EXPECT_TRUE(resp_as<CatchState>(parse_resp(catch_state(0, {}))));
}

}  // namespace
}  // namespace tavrin
