// The box's lock table: decoding its reply, its C record, and the two pure
// helpers that read a table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "capi/convert_locks.h"
#include "protocol/resp.h"
#include "tavrin.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One 6-byte reply entry.
Bytes entry(std::uint8_t cls, std::uint16_t id, std::uint8_t dir, std::int16_t scale) {
  // Each field is written low byte first. The scale keeps its two's-complement bits through the
  // uint16 cast: -50 is 0xFFCE, giving the bytes 0xCE, 0xFF. Entry layout: class, id low, id high,
  // direction, scale low, scale high.
  const auto s = static_cast<std::uint16_t>(scale);
  return {cls, static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8), dir,
          static_cast<std::uint8_t>(s & 0xFF), static_cast<std::uint8_t>(s >> 8)};
}

// Byte 6 leads the payload, and decode below expects parse_resp to read it as a lock table. The
// count is passed separately so a test can promise more entries than it supplies.
Bytes reply(std::uint8_t count, const std::vector<Bytes>& entries) {
  Bytes p{6, count};
  for (const auto& e : entries) p.insert(p.end(), e.begin(), e.end());
  return p;
}

// Returns nullopt when parsing fails, and flags a test failure if the payload parses into
// something other than Locks.
std::optional<Locks> decode(const Bytes& payload) {
  auto resp = parse_resp(payload);
  if (!resp) return std::nullopt;
  const Locks* locks = std::get_if<Locks>(&*resp);
  EXPECT_NE(locks, nullptr);
  return locks ? std::optional<Locks>(*locks) : std::nullopt;
}

// The expected table shows the mapping: class 3 with id 1 is Axis::Y; class 1 with id 0xFFFF is
// the whole Key class; class 2 with id 0xE9 is a media usage. Direction 1 is Positive and 0 is
// Both. Only the whole-class entry covers its class.
TEST(LocksReply, DecodesEntriesInReplyOrder) {
  const auto locks = decode(reply(3, {entry(3, 1, 1, -50), entry(1, 0xFFFF, 0, 0),
                                      entry(2, 0x00E9, 0, 0)}));
  ASSERT_TRUE(locks);
  const std::vector<LockEntry> expected = {
      {TargetKey::of(Axis::Y), Direction::Positive, -50},
      {TargetKey::whole(Class::Key), Direction::Both, 0},
      {TargetKey::of(Usage::media(0xE9)), Direction::Both, 0},
  };
  EXPECT_EQ(locks->entries, expected);
  EXPECT_TRUE(locks->entries[1].covers_whole_class());
  EXPECT_FALSE(locks->entries[0].covers_whole_class());
}

// A count of 0 gives an empty table. Bytes past the counted entries are ignored.
TEST(LocksReply, EmptyTableAndTrailingBytes) {
  EXPECT_TRUE(decode({6, 0})->entries.empty());
  Bytes longer = reply(1, {entry(0, 2, 0, 0)});
  longer.push_back(0xAA);
  EXPECT_EQ(decode(longer)->entries.size(), 1u);
}

// Each payload fails as a whole, never as a partial table: a lone leading byte with no count, a
// count of 2 with only one entry, an entry short its last byte, and a count of 255 with no
// entries.
TEST(LocksReply, ShortPayloadsFailAsAWhole) {
  const Bytes cases[] = {
      {6},
      reply(2, {entry(0, 1, 0, 0)}),                      // count promises a second entry
      [] { Bytes p = reply(1, {entry(0, 1, 0, 0)}); p.pop_back(); return p; }(),
      reply(255, {}),
  };
  for (const auto& payload : cases) {
    SCOPED_TRACE(::testing::PrintToString(payload));
    EXPECT_FALSE(parse_resp(payload).has_value());
  }
}

// Seven entries are counted, and parsing still succeeds while dropping the five that name nothing.
// Entries are kept in reply order: axis 3 with direction 4 gives Pan and Against; class 0 with id
// 0xFFFF and direction 2 gives all buttons and Negative.
TEST(LocksReply, EntriesThatNameNothingAreSkipped) {
  const auto locks = decode(reply(7, {
                                         entry(3, 7, 0, 0),        // axis above 3
                                         entry(3, 0xFFFF, 0, 0),   // no whole class of axes
                                         entry(4, 0xFFFF, 0, 0),   // whole class above 2
                                         entry(4, 1, 0, 0),        // class above 3
                                         entry(0, 1, 5, 0),        // direction above 4
                                         entry(3, 3, 4, 120),      // kept
                                         entry(0, 0xFFFF, 2, 0),   // kept
                                     }));
  ASSERT_TRUE(locks);
  const std::vector<LockEntry> expected = {
      {TargetKey::of(Axis::Pan), Direction::Against, 120},
      {TargetKey::whole(Class::Button), Direction::Negative, 0},
  };
  EXPECT_EQ(locks->entries, expected);
}

// An axis entry sets target to the axis. A usage entry sets TAVRIN_LOCK_TARGET_USAGE with its
// class and id. A whole-class entry has id 0 and whole_class 1. Slots 3 to 255 must equal a zeroed
// entry with scale 100, the value the helpers below report for a target no row limits.
TEST(LocksRecord, EntriesThenPassingFiller) {
  Locks locks;
  locks.entries = {{TargetKey::of(Axis::Wheel), Direction::Negative, -30},
                   {TargetKey::whole(Class::Media), Direction::Both, 0},
                   {TargetKey::of(Usage::key(4)), Direction::Positive, 0}};
  const TavrinLocks record = capi::locks_to_c(locks);
  ASSERT_EQ(record.count, 3);

  EXPECT_EQ(record.entries[0].target.target, TAVRIN_AXIS_WHEEL);
  EXPECT_EQ(record.entries[0].whole_class, 0);
  EXPECT_EQ(record.entries[0].direction, TAVRIN_DIRECTION_NEGATIVE);
  EXPECT_EQ(record.entries[0].scale, -30);

  EXPECT_EQ(record.entries[1].target.target, TAVRIN_LOCK_TARGET_USAGE);
  EXPECT_EQ(record.entries[1].target.usage.usage_class, TAVRIN_CLASS_MEDIA);
  EXPECT_EQ(record.entries[1].target.usage.id, 0);
  EXPECT_EQ(record.entries[1].whole_class, 1);

  EXPECT_EQ(record.entries[2].target.usage.usage_class, TAVRIN_CLASS_KEY);
  EXPECT_EQ(record.entries[2].target.usage.id, 4);

  TavrinLockEntry filler{};
  filler.scale = 100;
  for (int i = 3; i < 256; ++i) {
    ASSERT_EQ(std::memcmp(&record.entries[i], &filler, sizeof filler), 0) << "entry " << i;
  }
}

// A helper table built from (target, whole class, direction, scale) rows.
class LockHelpers : public ::testing::Test {
 protected:
  // Appends a row at table.count and advances the count.
  void add(TavrinLockTarget target, bool whole, std::uint8_t direction, std::int16_t scale) {
    TavrinLockEntry& e = table.entries[table.count++];
    e.target = target;
    e.whole_class = whole ? 1 : 0;
    e.direction = direction;
    e.scale = scale;
  }
  // Wraps tavrin_locks_scale_of, which returns 100 when no row matches the target and direction.
  std::int16_t scale_of(TavrinLockTarget target, std::uint8_t direction) const {
    return tavrin_locks_scale_of(&table, target, direction);
  }

  // Value-initialized, so the count starts at 0 and every entry is zeroed.
  TavrinLocks table{};
  const TavrinLockTarget button3 = tavrin_lock_target_usage(tavrin_usage_button(3));
  // Button 0 is the target the tests mark with whole_class for all buttons.
  const TavrinLockTarget all_buttons = tavrin_lock_target_usage(tavrin_usage_button(0));
  const TavrinLockTarget x = tavrin_lock_target_axis(TAVRIN_AXIS_X);
};

// Where several rows match, the tests here show the smallest magnitude wins: the whole-class 0
// beats button 3's 100, and it also covers button 9. Key 3 matches no row and gets the default
// 100.
TEST_F(LockHelpers, WholeClassBlockWinsOverASinglePass) {
  add(all_buttons, true, TAVRIN_DIRECTION_BOTH, 0);
  add(button3, false, TAVRIN_DIRECTION_BOTH, 100);
  EXPECT_EQ(scale_of(button3, TAVRIN_DIRECTION_BOTH), 0);
  EXPECT_EQ(scale_of(tavrin_lock_target_usage(tavrin_usage_button(9)), TAVRIN_DIRECTION_BOTH), 0);
  // A whole class of buttons is not keys.
  EXPECT_EQ(scale_of(tavrin_lock_target_usage(tavrin_usage_key(3)), TAVRIN_DIRECTION_BOTH), 100);
}

// 30 and -30 tie on magnitude, and -30 wins. A Both query matches the Positive and the Negative
// rows, so 40 beats 150; a Positive query sees only the 150 row.
TEST_F(LockHelpers, NegativeWinsOnEqualMagnitudeAndFirstOnEqualScale) {
  add(button3, false, TAVRIN_DIRECTION_BOTH, 30);
  add(button3, false, TAVRIN_DIRECTION_BOTH, -30);
  EXPECT_EQ(scale_of(button3, TAVRIN_DIRECTION_BOTH), -30);
  add(x, false, TAVRIN_DIRECTION_POSITIVE, 150);
  add(x, false, TAVRIN_DIRECTION_NEGATIVE, 40);
  EXPECT_EQ(scale_of(x, TAVRIN_DIRECTION_BOTH), 40);
  EXPECT_EQ(scale_of(x, TAVRIN_DIRECTION_POSITIVE), 150);
}

// A Positive row answers Positive and Both queries, but not Negative, which gets 100. A Both row
// answers an Against query. is_locked for Both becomes true only once rows with scale 0 cover the
// Positive and the Negative direction.
TEST_F(LockHelpers, DirectionsMatchBothWaysThroughBoth) {
  add(x, false, TAVRIN_DIRECTION_POSITIVE, 0);
  add(tavrin_lock_target_axis(TAVRIN_AXIS_Y), false, TAVRIN_DIRECTION_BOTH, 20);
  EXPECT_EQ(scale_of(x, TAVRIN_DIRECTION_POSITIVE), 0);
  EXPECT_EQ(scale_of(x, TAVRIN_DIRECTION_NEGATIVE), 100);
  EXPECT_EQ(scale_of(x, TAVRIN_DIRECTION_BOTH), 0);
  EXPECT_EQ(scale_of(tavrin_lock_target_axis(TAVRIN_AXIS_Y), TAVRIN_DIRECTION_AGAINST), 20);
  // Only axis X in Positive: not locked in Both.
  EXPECT_FALSE(tavrin_locks_is_locked(&table, x, TAVRIN_DIRECTION_BOTH));
  EXPECT_TRUE(tavrin_locks_is_locked(&table, x, TAVRIN_DIRECTION_POSITIVE));
  add(x, false, TAVRIN_DIRECTION_NEGATIVE, 0);
  EXPECT_TRUE(tavrin_locks_is_locked(&table, x, TAVRIN_DIRECTION_BOTH));
}

// The usage row for button 0 does not match axis X either, so the lookup falls back to 100.
TEST_F(LockHelpers, AxisTargetsIgnoreUsageAndWholeClassEntries) {
  // Target byte 0 with the whole-class mark names no axis.
  add(x, true, TAVRIN_DIRECTION_BOTH, 0);
  add(tavrin_lock_target_usage(tavrin_usage_button(0)), false, TAVRIN_DIRECTION_BOTH, 0);
  EXPECT_EQ(scale_of(x, TAVRIN_DIRECTION_BOTH), 100);
}

// With the count at 0, the row is hidden. A count of 60000 reads the array's 256 entries, so row 0
// is seen again.
TEST_F(LockHelpers, OnlyTheCountedEntriesAreRead) {
  add(x, false, TAVRIN_DIRECTION_BOTH, 0);
  table.count = 0;
  EXPECT_EQ(scale_of(x, TAVRIN_DIRECTION_BOTH), 100);
  table.count = 60000;  // over 256: the whole array, no further
  EXPECT_EQ(scale_of(x, TAVRIN_DIRECTION_BOTH), 0);
}

// A null table, direction 5 and axis 9 each give 100 and not locked.
TEST_F(LockHelpers, NullTableAndBadDirectionPass) {
  add(x, false, TAVRIN_DIRECTION_BOTH, 0);
  EXPECT_EQ(tavrin_locks_scale_of(nullptr, x, TAVRIN_DIRECTION_BOTH), 100);
  EXPECT_FALSE(tavrin_locks_is_locked(nullptr, x, TAVRIN_DIRECTION_BOTH));
  EXPECT_EQ(scale_of(x, 5), 100);
  EXPECT_FALSE(tavrin_locks_is_locked(&table, x, 5));
  EXPECT_EQ(scale_of(tavrin_lock_target_axis(9), TAVRIN_DIRECTION_BOTH), 100);
}

// Called with no buffer, it returns the length of the stored message. The last check therefore
// shows that "null pointer", left by the failing recv, outlives both helper calls.
TEST_F(LockHelpers, LeaveTheLastErrorAlone) {
  tavrin_last_error_message(nullptr, 0);
  // A failing status call leaves a message; the pure helpers keep it.
  ASSERT_EQ(tavrin_log_stream_recv(nullptr, nullptr), TAVRIN_ERR_INVALID_ARGUMENT);
  scale_of(x, TAVRIN_DIRECTION_BOTH);
  tavrin_locks_is_locked(&table, x, TAVRIN_DIRECTION_BOTH);
  EXPECT_EQ(tavrin_last_error_message(nullptr, 0), std::strlen("null pointer"));
}

}  // namespace
}  // namespace tavrin
