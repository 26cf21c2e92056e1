// The wire side of transforms, rewrite rules and patches: the payloads the
// commands send and the decoding of the box's replies, including replies
// whose counts do not fit their length (refused whole, never half read).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/patch_payload.h"
#include "protocol/resp.h"
#include "protocol/rewrite_payload.h"
#include "protocol/transform_payload.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a byte span into an owned vector so that span-returning payload builders and the constant
// payloads can be compared and printed against Bytes literals.
Bytes bytes_of(std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); }

// ---- transforms ----

TEST(TransformWire, SwapAndRemapPayloads) {
  // Transform payload layout, read from the expected bytes: op (Swap 1, Remap 0), source class and
  // 16-bit little-endian id, target class and id, then one byte for the bool argument. Axis X goes
  // out as class 3 id 0 and Y as class 3 id 1.
  const StoredTransform swap_xy{TransformOp::Swap, TargetKey::of(Axis::X), TargetKey::of(Axis::Y)};
  EXPECT_EQ(bytes_of(transform_payload(swap_xy, true)),
            (Bytes{0x01, 0x03, 0x00, 0x00, 0x03, 0x01, 0x00, 0x01}));
  // Button 1 is class 0 id 0x0001 and key 0x2C is class 1 id 0x002C; the two calls below differ
  // only in the last byte, 1 for true and 0 for false.
  const StoredTransform remap{TransformOp::Remap, TargetKey::of(Usage{Class::Button, 1}),
                              TargetKey::of(Usage{Class::Key, 0x2C})};
  EXPECT_EQ(bytes_of(transform_payload(remap, true)),
            (Bytes{0x00, 0x00, 0x01, 0x00, 0x01, 0x2C, 0x00, 0x01}));
  EXPECT_EQ(bytes_of(transform_payload(remap, false)),
            (Bytes{0x00, 0x00, 0x01, 0x00, 0x01, 0x2C, 0x00, 0x00}));
  // Remove-all keeps the eight-byte shape, with 0xFF in every class and id byte and a trailing 0.
  EXPECT_EQ(bytes_of(kRemoveAllTransforms),
            (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
}

TEST(TransformWire, ReplyKeepsValidEntriesInOrder) {
  // Header is query id 16, a flag byte of which only bit 0 is read, and a count; entries are seven
  // bytes, laid out like the payload without its last byte. An unknown op or an out-of-range axis
  // id drops just that entry while the rest still decodes, so four entries give two.
  const Bytes reply = {16,   0x03, 4,                          // flag bit 0 (bit 1 ignored), 4
                       1,    3,    0x01, 0x00, 3, 0x00, 0x00,  // Swap Y -> X
                       2,    3,    0x00, 0x00, 3, 0x01, 0x00,  // op 2: skipped
                       0,    0,    0x02, 0x00, 2, 0xE9, 0x00,  // Remap button 2 -> media E9
                       0,    3,    0x04, 0x00, 3, 0x00, 0x00}; // axis 4: skipped
  const auto t = parse_transforms(reply);
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(t->flag);
  ASSERT_EQ(t->entries.size(), 2u);
  EXPECT_EQ(t->entries[0], (Transform{Axis::Y, Axis::X, TransformOp::Swap}));
  EXPECT_EQ(t->entries[1],
            (Transform{Usage{Class::Button, 2}, Usage{Class::Media, 0xE9}, TransformOp::Remap}));
}

TEST(TransformWire, ClassAboveThreeIsSkipped) {
  // Source class 4 drops the one entry but the reply is still accepted with no entries, and flag
  // byte 0 reads as false.
  const auto t = parse_transforms(Bytes{16, 0, 1, 0, 4, 0, 0, 0, 1, 0});
  ASSERT_TRUE(t.has_value());
  EXPECT_FALSE(t->flag);
  EXPECT_TRUE(t->entries.empty());
}

// ---- rewrite rules ----

TEST(RewriteWire, AddAndRemovePayloads) {
  StoredRewrite rule{RewriteClass::HidIn, 1, Direction::Positive, RewriteAction::Patch, 2,
                     {0x01}, {0xFF}, {0x7F}};
  // Add payload: class 4, id 0x0001, direction 1, a byte set to 1, action 2, offset 0x0002, length
  // 1, then match, mask and payload. The remove payload sets that byte after the direction to 0
  // and stops after the mask.
  EXPECT_EQ(rewrite_add_payload(rule),
            (Bytes{0x04, 0x01, 0x00, 0x01, 0x01, 0x02, 0x02, 0x00, 0x01, 0x01, 0xFF, 0x7F}));
  EXPECT_EQ(rewrite_remove_payload(rule),
            (Bytes{0x04, 0x01, 0x00, 0x01, 0x00, 0x02, 0x02, 0x00, 0x01, 0x01, 0xFF}));
  // Nine bytes: 0xFF in the first three, zero in the rest.
  EXPECT_EQ(bytes_of(kRemoveAllRewrites), (Bytes{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
}

TEST(RewriteWire, TableReply) {
  // Header is id, flag, a table byte kept as is, and a count. Each twelve-byte entry is class,
  // 16-bit id, direction, action, one byte, a 32-bit and a 16-bit value, all little-endian, so 01
  // 02 03 04 reads 0x04030201 and 05 06 reads 0x0605. Entries with class 3 or direction 5 are
  // skipped.
  const Bytes reply = {12,   0x01, 0x1E, 3,
                       8,    0x34, 0x12, 2, 4, 0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                       3,    0x00, 0x00, 0, 0, 0,    0,    0,    0,    0,    0,    0,  // class 3
                       0xFF, 0xFF, 0xFF, 5, 0, 0,    0,    0,    0,    0,    0,    0};  // dir 5
  const auto table = parse_rewrite_table(reply);
  ASSERT_TRUE(table.has_value());
  EXPECT_TRUE(table->flag);
  EXPECT_EQ(table->table_byte, 0x1E);
  ASSERT_EQ(table->entries.size(), 1u);
  EXPECT_EQ(table->entries[0], (RewriteEntry{RewriteClass::Control, 0x1234, Direction::Negative,
                                             RewriteAction::Answer, 0xAA, 0x04030201, 0x0605}));
}

TEST(RewriteWire, TableEntryWithActionNineIsSkipped) {
  // Action 9 drops the entry, but the reply still parses.
  const auto table = parse_rewrite_table(Bytes{12, 0, 0, 1, 4, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(table.has_value());
  EXPECT_TRUE(table->entries.empty());
}

TEST(RewriteWire, RuleReply) {
  // Id 13, a byte absent from the decoded rule, class 5, id 0x0002, direction 2, a byte, action 3,
  // offset 0x0010, a length 2 used by both match and mask, then every remaining byte as payload.
  const Bytes reply = {13, 7, 5, 0x02, 0x00, 2, 1, 3, 0x10, 0x00, 2, 0xAB, 0xCD, 0xFF, 0xF0,
                       'x', 'y', 'z'};
  const auto rule = parse_rewrite_rule(reply);
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(*rule, (RewriteRule{RewriteClass::HidOut, 2, Direction::Negative,
                                RewriteAction::Replace, 0x10, {0xAB, 0xCD}, {0xFF, 0xF0},
                                {'x', 'y', 'z'}}));
  // No payload at all is a rule with an empty payload.
  const auto bare = parse_rewrite_rule(Bytes{13, 0, 255, 0, 0, 0, 1, 0, 0, 0, 0});
  // Eleven bytes is the fixed part through the length byte; class 255 decodes as Any.
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->cls, RewriteClass::Any);
  EXPECT_TRUE(bare->match.empty() && bare->payload.empty());
}

TEST(RewriteWire, RuleReplyRefusals) {
  // Unlike table entries, a single rule with a bad class, direction or action is refused outright,
  // as is one shorter than eleven bytes or whose length asks for more match and mask bytes than
  // remain.
  const Bytes cases[] = {
      {13, 0, 4, 0, 0, 0, 1, 0, 0, 0},            // 10 bytes
      {13, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0},         // class 3
      {13, 0, 4, 0, 0, 5, 1, 0, 0, 0, 0},         // direction 5
      {13, 0, 4, 0, 0, 0, 1, 9, 0, 0, 0},         // action 9
      {13, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 1, 2, 3},  // mask ends early
  };
  for (const Bytes& payload : cases) {
    // Attaches the failing payload to any failure so the case can be told apart.
    SCOPED_TRACE(::testing::PrintToString(payload));
    EXPECT_FALSE(parse_rewrite_rule(payload).has_value());
  }
}

// ---- patches ----

TEST(PatchWire, StagePayload) {
  // The three one-byte fields, the offset little-endian, then the data with no length byte in
  // front.
  EXPECT_EQ(patch_stage_payload(Patch{2, 0, 1, 0x0010, {0xAA, 0xBB}}),
            (Bytes{0x02, 0x00, 0x01, 0x10, 0x00, 0xAA, 0xBB}));
  EXPECT_EQ(bytes_of(kPatchApply), Bytes{0xFE});
  EXPECT_EQ(bytes_of(kPatchClear), Bytes{0xFF});
}

TEST(PatchWire, SetReply) {
  // Flag byte 0xF5 is 1111 0101; only its low four bits become flags, giving true, false, true,
  // false. Entries are three bytes then two 16-bit little-endian values, and one whose first byte
  // is 5 is skipped.
  const Bytes reply = {14, 0xF5, 3,
                       1, 2, 3, 0x04, 0x05, 0x06, 0x07,
                       5, 0, 0, 0,    0,    0,    0,     // section 5: skipped
                       4, 9, 8, 0x34, 0x12, 0x00, 0x01};
  const auto set = parse_patch_set(reply);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->flags, (std::array<bool, 4>{true, false, true, false}));
  EXPECT_EQ(set->entries, (std::vector<PatchEntry>{{1, 2, 3, 0x0504, 0x0706},
                                                   {4, 9, 8, 0x1234, 0x0100}}));
}

TEST(PatchWire, EntryReply) {
  // Id 15, a byte not kept, then the stage payload layout; seven bytes is the minimum, with empty
  // data, and a first field of 5 refuses the whole reply.
  const auto patch = parse_patch_entry(Bytes{15, 3, 4, 1, 2, 0x22, 0x11, 0xDE, 0xAD});
  ASSERT_TRUE(patch.has_value());
  EXPECT_EQ(*patch, (Patch{4, 1, 2, 0x1122, {0xDE, 0xAD}}));
  EXPECT_TRUE(parse_patch_entry(Bytes{15, 0, 0, 0, 0, 0, 0}).has_value());  // no data
  EXPECT_FALSE(parse_patch_entry(Bytes{15, 0, 0, 0, 0, 0}).has_value());    // 6 bytes
  EXPECT_FALSE(parse_patch_entry(Bytes{15, 0, 5, 0, 0, 0, 0}).has_value());  // section 5
}

// ---- counts that do not fit: every table reply is refused whole ----

struct CountCase {
  const char* name;
  // First byte of every reply built here; also picks the entry bytes in valid_reply.
  std::uint8_t query_id;
  std::size_t header;      // bytes before the first entry
  std::size_t count_at;    // where the count byte sits
  std::size_t entry_size;
};

class CountMismatch : public ::testing::TestWithParam<CountCase> {};

// A reply whose entries are all valid: class/section/op bytes chosen so
// each decoder keeps them.
Bytes valid_reply(const CountCase& c, std::size_t count, std::size_t entries_present) {
  Bytes p(c.header, 0);
  p[0] = c.query_id;
  p[c.count_at] = static_cast<std::uint8_t>(count);
  for (std::size_t i = 0; i < entries_present; ++i) {
    Bytes entry(c.entry_size, 0);
    // Rewrite entries get class 4 and transform entries become a full Swap X to Y; patch entries
    // stay all zero.
    if (c.query_id == 12) entry[0] = 4;  // HidIn
    if (c.query_id == 16) {              // Swap X -> Y
      entry = {1, 3, 0, 0, 3, 1, 0};
    }
    p.insert(p.end(), entry.begin(), entry.end());
  }
  return p;
}

TEST_P(CountMismatch, RefusedWholeWhenEntriesAreMissing) {
  const CountCase& c = GetParam();
  // Three complete entries decode, so each refusal below comes from count and length alone.
  const auto full = parse_resp(valid_reply(c, 3, 3));
  ASSERT_TRUE(full.has_value());
  // One byte short of the third entry: nothing at all, not two entries.
  Bytes short_one = valid_reply(c, 3, 3);
  short_one.pop_back();
  EXPECT_FALSE(parse_resp(short_one).has_value());
  // Count 255 with two entries present is refused, not cut down to the two that fit.
  EXPECT_FALSE(parse_resp(valid_reply(c, 255, 2)).has_value());
  // Too short for the header.
  Bytes header_short(c.header - 1, 0);
  header_short[0] = c.query_id;
  EXPECT_FALSE(parse_resp(header_short).has_value());
  // Trailing bytes after the last entry are ignored.
  Bytes longer = valid_reply(c, 1, 1);
  longer.insert(longer.end(), {0xEE, 0xEE});
  EXPECT_TRUE(parse_resp(longer).has_value());
}

// The rewrite table has a four-byte header with the count at index 3 and 12-byte entries; patch
// sets and transforms have three-byte headers with the count at index 2 and 7-byte entries.
INSTANTIATE_TEST_SUITE_P(Replies, CountMismatch,
                         ::testing::Values(CountCase{"rewrite_table", 12, 4, 3, 12},
                                           CountCase{"patch_set", 14, 3, 2, 7},
                                           CountCase{"transforms", 16, 3, 2, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ControlResp, DispatchGivesEachKind) {
  // parse_resp picks the decoder from the first byte; a bare header with count 0 is a complete
  // reply, and resp_as gives non-null for the matching kind.
  EXPECT_NE(resp_as<RewriteTable>(parse_resp(Bytes{12, 0, 0, 0})), nullptr);
  EXPECT_NE(resp_as<PatchSet>(parse_resp(Bytes{14, 0, 0})), nullptr);
  EXPECT_NE(resp_as<Transforms>(parse_resp(Bytes{16, 0, 0})), nullptr);
  // Single rules and patches are not table replies.
  EXPECT_FALSE(parse_resp(Bytes{13, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0}).has_value());
  // These are the same seven bytes parse_patch_entry accepts above, yet parse_resp refuses ids 13
  // and 15.
  EXPECT_FALSE(parse_resp(Bytes{15, 0, 0, 0, 0, 0, 0}).has_value());
}

}  // namespace
}  // namespace tavrin
