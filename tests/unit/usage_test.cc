// The input-control value types: numbering, text forms, range checks, the
// counted usage list, and the C records with their constructors and
// conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "capi/convert_usage.h"
#include "capi/error.h"
#include "tavrin.h"
#include "types/action.h"
#include "types/axis.h"
#include "types/direction.h"
#include "types/lock.h"
#include "types/lock_target.h"
#include "types/motion.h"
#include "types/rewrite.h"
#include "types/transform.h"
#include "types/usage.h"

namespace tavrin {
namespace {

// Copies the record's bytes in memory order, so tests can pin the C layout, reserved bytes
// included. Multi-byte fields show up low byte first, as on a little-endian host.
template <class Record>
std::vector<std::uint8_t> bytes_of(const Record& record) {
  std::vector<std::uint8_t> out(sizeof record);
  std::memcpy(out.data(), &record, sizeof record);
  return out;
}

// Every raw value from 0 to 255 converts exactly when it names a variant,
// and the variant round-trips to the same number with the given name.
template <class Enum, class FromRaw>
void expect_numbering(FromRaw from_raw, const std::vector<std::pair<int, std::string>>& named) {
  // All 256 raw values are tried: any value missing from named must fail to convert. Each named
  // one must map back through raw() to the same number and print its given name.
  for (int v = 0; v <= 255; ++v) {
    const auto converted = from_raw(static_cast<std::uint8_t>(v));
    const auto it = std::find_if(named.begin(), named.end(), [&](auto& n) { return n.first == v; });
    if (it == named.end()) {
      EXPECT_FALSE(converted.has_value()) << "value " << v;
      continue;
    }
    ASSERT_TRUE(converted.has_value()) << "value " << v;
    EXPECT_EQ(raw(*converted), v);
    EXPECT_EQ(to_string(*converted), it->second) << "value " << v;
  }
}

TEST(Numbering, EveryEnumerationConvertsOnlyItsOwnValues) {
  expect_numbering<Class>(class_from_raw, {{0, "Button"}, {1, "Key"}, {2, "Media"}});
  expect_numbering<Axis>(axis_from_raw, {{0, "X"}, {1, "Y"}, {2, "Wheel"}, {3, "Pan"}});
  expect_numbering<Action>(action_from_raw,
                           {{0, "SoftRelease"}, {1, "Press"}, {2, "ForceRelease"}});
  expect_numbering<Direction>(
      direction_from_raw,
      {{0, "Both"}, {1, "Positive"}, {2, "Negative"}, {3, "With"}, {4, "Against"}});
  expect_numbering<MotionKind>(motion_kind_from_raw, {{0, "Cursor"}, {1, "Wheel"}, {2, "Pan"}});
  expect_numbering<Blanket>(blanket_from_raw, {{0, "Cursor"},
                                               {1, "Wheel"},
                                               {2, "Buttons"},
                                               {3, "Keys"},
                                               {4, "Media"}});
  expect_numbering<TransformOp>(transform_op_from_raw, {{0, "Remap"}, {1, "Swap"}});
  // Rewrite classes start at 4 and include 255 for Any, so 0 to 3 and 10 to 254 must all be
  // rejected.
  expect_numbering<RewriteClass>(rewrite_class_from_raw, {{4, "HidIn"},
                                                          {5, "HidOut"},
                                                          {6, "VendorInterrupt"},
                                                          {7, "VendorBulk"},
                                                          {8, "Control"},
                                                          {9, "Emit"},
                                                          {255, "Any"}});
  expect_numbering<RewriteAction>(rewrite_action_from_raw, {{0, "Pass"},
                                                            {1, "Drop"},
                                                            {2, "Patch"},
                                                            {3, "Replace"},
                                                            {4, "Answer"},
                                                            {5, "Stall"},
                                                            {6, "Nak"},
                                                            {7, "ReplyPatch"},
                                                            {8, "ReplyReplace"}});
}

TEST(Numbering, InAndOutAreTheUsbNamesOfPositiveAndNegative) {
  // IN and OUT are the same enumerators as Positive and Negative, so they print under those names;
  // only With and Against count as relative to a bearing.
  EXPECT_EQ(Direction::IN, Direction::Positive);
  EXPECT_EQ(Direction::OUT, Direction::Negative);
  EXPECT_EQ(to_string(Direction::IN), "Positive");
  EXPECT_TRUE(is_bearing_relative(Direction::With));
  EXPECT_TRUE(is_bearing_relative(Direction::Against));
  EXPECT_FALSE(is_bearing_relative(Direction::Both));
  EXPECT_FALSE(is_bearing_relative(Direction::OUT));
}

TEST(TextForm, UsagesAndLockTargets) {
  EXPECT_EQ(to_string(Usage::button(3)), "Usage { class: Button, id: 3 }");
  // The id is printed in decimal: 0xE9 shows as 233.
  EXPECT_EQ(to_string(Usage::media(0xE9)), "Usage { class: Media, id: 233 }");
  EXPECT_EQ(to_string(LockTarget(Usage::key(4))), "Usage(Usage { class: Key, id: 4 })");
  EXPECT_EQ(to_string(LockTarget(Axis::Pan)), "Axis(Pan)");
  EXPECT_EQ(to_string(LockTarget(Axis::X)), "Axis(X)");
}

TEST(UsageOrder, ByClassThenId) {
  // Class decides first, so button 300 sorts before key 0 and key 0xFFFF before media 0.
  EXPECT_LT(Usage::button(300), Usage::key(0));
  EXPECT_LT(Usage::key(4), Usage::key(5));
  EXPECT_LT(Usage::key(0xFFFF), Usage::media(0));
  EXPECT_EQ(Usage::media(7), (Usage{Class::Media, 7}));
}

TEST(UsageWire, ClassThenLittleEndianId) {
  // Class byte, then the id low byte first: 0x12E9 becomes 2, 0xE9, 0x12.
  EXPECT_EQ(Usage::media(0x12E9).wire(), (std::array<std::uint8_t, 3>{2, 0xE9, 0x12}));
  EXPECT_EQ(Usage::key(0x1E).wire(), (std::array<std::uint8_t, 3>{1, 0x1E, 0}));
}

struct DecodeCase {
  const char* name;
  std::vector<std::uint8_t> payload;
  // nullopt means decoding must fail; an empty vector means it succeeds with no entries.
  std::optional<std::vector<Usage>> expected;
};

TEST(UsageDecodeList, Table) {
  // The list is a count byte followed by that many 3-byte entries of class, id low and id high.
  // Fewer bytes than the count needs fail, bytes past the last entry are ignored, and any class
  // above 2 fails the whole list.
  const std::vector<DecodeCase> cases = {
      {"empty input fails", {}, std::nullopt},
      {"count 0 is an empty list", {0x00}, std::vector<Usage>{}},
      {"count 0 ignores what follows", {0x00, 0x07, 0x01}, std::vector<Usage>{}},
      {"one button", {0x01, 0x00, 0x05, 0x00}, std::vector<Usage>{Usage::button(5)}},
      {"entry and a fragment fails", {0x02, 0x00, 0x05, 0x00, 0x01}, std::nullopt},
      {"entry cut short fails", {0x01, 0x00, 0x05}, std::nullopt},
      {"class 3 fails", {0x01, 0x03, 0x05, 0x00}, std::nullopt},
      {"bad class in a later entry fails", {0x02, 0x01, 0x04, 0x00, 0x09, 0x00, 0x00},
       std::nullopt},
      {"trailing byte ignored", {0x01, 0x01, 0x04, 0x00, 0xFF}, std::vector<Usage>{Usage::key(4)}},
      {"wire order kept, high id byte read",
       {0x03, 0x02, 0xE9, 0x00, 0x00, 0x01, 0x00, 0x02, 0xCD, 0x12},
       std::vector<Usage>{Usage::media(0xE9), Usage::button(1), Usage::media(0x12CD)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Usage::decode_list(c.payload), c.expected) << c.name;
  }
}

TEST(UsageDecodeList, FullCountOf255) {
  std::vector<std::uint8_t> payload{255};
  for (int i = 0; i < 255; ++i) {
    // Each entry is media with id i + 256, so the last, i = 254, is 0x01FE, and the payload is 1 +
    // 255 × 3 = 766 bytes.
    payload.insert(payload.end(), {2, static_cast<std::uint8_t>(i), 0x01});
  }
  const auto list = Usage::decode_list(payload);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 255u);
  EXPECT_EQ(list->back(), Usage::media(0x01FE));
  // Dropping the final byte leaves the 255th entry incomplete, so the whole list is rejected.
  payload.pop_back();
  EXPECT_FALSE(Usage::decode_list(payload).has_value());
}

TEST(LockTargetKey, WireFormAndBack) {
  // Axes use kind 3 with the axis number as id; usages use their class and id.
  EXPECT_EQ(LockTarget(Axis::Wheel).key(), (TargetKey{3, 2}));
  EXPECT_EQ(LockTarget(Usage::media(0xE9)).key(), (TargetKey{2, 0xE9}));
  EXPECT_EQ(LockTarget::from_key({3, 1}), LockTarget(Axis::Y));
  EXPECT_EQ(LockTarget::from_key({0, 7}), LockTarget(Usage::button(7)));
  EXPECT_EQ(LockTarget::from_key({1, 0xFFFF}), LockTarget(Usage::key(0xFFFF)));
  // Under kind 3 only ids 0 to 3 name an axis, and kind 4 names nothing. Axis X, key {3, 0}, stays
  // distinct from button 0, key {0, 0}.
  EXPECT_FALSE(LockTarget::from_key({3, 4}).has_value());
  EXPECT_FALSE(LockTarget::from_key({3, 0x0100}).has_value());
  EXPECT_FALSE(LockTarget::from_key({4, 0}).has_value());
  EXPECT_NE(LockTarget(Axis::X), LockTarget(Usage::button(0)));
}

TEST(BlanketKeys, GroupsAndTheirCommandsInOrder) {
  // Cursor covers the X and Y axis keys in that order; the three usage groups each map to their
  // class with id 0xFFFF.
  EXPECT_EQ(blanket_keys(Blanket::Cursor), (std::vector<TargetKey>{{3, 0}, {3, 1}}));
  EXPECT_EQ(blanket_keys(Blanket::Wheel), (std::vector<TargetKey>{{3, 2}}));
  EXPECT_EQ(blanket_keys(Blanket::Buttons), (std::vector<TargetKey>{{0, 0xFFFF}}));
  EXPECT_EQ(blanket_keys(Blanket::Keys), (std::vector<TargetKey>{{1, 0xFFFF}}));
  EXPECT_EQ(blanket_keys(Blanket::Media), (std::vector<TargetKey>{{2, 0xFFFF}}));
}

TEST(RewriteActions, AllowedClasses) {
  // Pass, Patch and Replace are allowed on every class. Drop is allowed everywhere except Control
  // and Any. The answering and reply actions are allowed only on Control.
  const RewriteClass all[] = {RewriteClass::HidIn,      RewriteClass::HidOut,
                              RewriteClass::VendorInterrupt, RewriteClass::VendorBulk,
                              RewriteClass::Control,    RewriteClass::Emit, RewriteClass::Any};
  for (const RewriteClass cls : all) {
    const bool control = cls == RewriteClass::Control;
    const std::string name(to_string(cls));
    EXPECT_TRUE(action_allowed_on(RewriteAction::Pass, cls)) << name;
    EXPECT_TRUE(action_allowed_on(RewriteAction::Patch, cls)) << name;
    EXPECT_TRUE(action_allowed_on(RewriteAction::Replace, cls)) << name;
    EXPECT_EQ(action_allowed_on(RewriteAction::Drop, cls), !control && cls != RewriteClass::Any)
        << name;
    for (const auto a : {RewriteAction::Answer, RewriteAction::Stall, RewriteAction::Nak,
                         RewriteAction::ReplyPatch, RewriteAction::ReplyReplace}) {
      EXPECT_EQ(action_allowed_on(a, cls), control) << to_string(a) << " on " << name;
    }
  }
}

TEST(RewriteKey, IdentityIgnoresContent) {
  StoredRewrite a{RewriteClass::HidIn, 1, Direction::Positive, RewriteAction::Patch, 2, {1}, {0xFF},
                  {0x7F}};
  StoredRewrite b = a;
  b.action = RewriteAction::Replace;
  b.offset = 9;
  b.payload = {1, 2, 3};
  // Action, offset and payload can all change while the key stays the same, but a different mask
  // gives a different key.
  EXPECT_EQ(a.key(), b.key());
  EXPECT_TRUE(b.has_key(a.key()));
  b.mask = {0xFE};
  EXPECT_NE(a.key(), b.key());
  EXPECT_FALSE(b.has_key(a.key()));
}

// ---- C records ----

TEST(CRecords, ConstructorsLayTheDocumentedBytes) {
  // A usage record is 4 bytes: class, a zero reserved byte, then the id low byte first.
  EXPECT_EQ(bytes_of(tavrin_usage_key(0x1E)), (std::vector<std::uint8_t>{0x01, 0x00, 0x1E, 0x00}));
  EXPECT_EQ(bytes_of(tavrin_usage_button(0x0102)),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x02, 0x01}));
  EXPECT_EQ(bytes_of(tavrin_usage_media(0xFFFF)),
            (std::vector<std::uint8_t>{0x02, 0x00, 0xFF, 0xFF}));
  // A lock target is 6 bytes: the target byte (4 for a usage, otherwise the axis number), a
  // reserved byte, then a usage record that is all zero for an axis.
  EXPECT_EQ(bytes_of(tavrin_lock_target_usage(tavrin_usage_media(0xE9))),
            (std::vector<std::uint8_t>{0x04, 0x00, 0x02, 0x00, 0xE9, 0x00}));
  EXPECT_EQ(bytes_of(tavrin_lock_target_axis(2)),
            (std::vector<std::uint8_t>{0x02, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // A motion is 10 bytes: kind, a reserved byte, then dx, dy, wheel and pan as 16-bit fields. -1
  // lays out as FF FF and -3 as FD FF, while the fields of other kinds stay zero.
  EXPECT_EQ(bytes_of(tavrin_motion_cursor(-1, 5)),
            (std::vector<std::uint8_t>{0, 0, 0xFF, 0xFF, 5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes_of(tavrin_motion_wheel(-3)),
            (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0xFD, 0xFF, 0, 0}));
  EXPECT_EQ(bytes_of(tavrin_motion_pan(0x0102)),
            (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x01}));
}

TEST(CRecords, ConstructorsCopyOutOfRangeValuesUnchecked) {
  // The constructors keep button 300, axis 9 and class 7 as given, leaving validation to the
  // conversions below.
  EXPECT_EQ(tavrin_usage_button(300).id, 300);
  EXPECT_EQ(tavrin_lock_target_axis(9).target, 9);
  TavrinUsage odd{};
  odd.usage_class = 7;
  odd.reserved = 0x55;
  odd.id = 0x1234;
  const TavrinLockTarget t = tavrin_lock_target_usage(odd);
  EXPECT_EQ(t.usage.usage_class, 7);
  EXPECT_EQ(t.usage.id, 0x1234);
  // Even the copied usage's reserved byte is zeroed, though the caller set it to 0x55.
  EXPECT_EQ(t.usage.reserved, 0);  // reserved bytes are always written 0
  EXPECT_EQ(t.reserved, 0);
}

TEST(CRecords, ConstructorsLeaveTheLastErrorAlone) {
  capi::store_error("earlier failure", 0);
  (void)tavrin_usage_key(4);
  (void)tavrin_motion_cursor(1, 2);
  (void)tavrin_lock_target_axis(7);
  EXPECT_EQ(capi::last_error().message, "earlier failure");
  // Clears the stored error so it does not carry into later tests in the same process.
  capi::succeed();
}

struct UsageCase {
  std::uint8_t cls;
  std::uint16_t id;
  std::optional<Usage> expected;
};

TEST(CConversion, UsageValidity) {
  // Buttons and keys accept ids up to 255 and media any 16-bit id; classes 3 and above are
  // rejected.
  const std::vector<UsageCase> cases = {
      {0, 0, Usage::button(0)},      {0, 255, Usage::button(255)}, {0, 256, std::nullopt},
      {1, 255, Usage::key(255)},     {1, 256, std::nullopt},       {2, 256, Usage::media(256)},
      {2, 0xFFFF, Usage::media(0xFFFF)}, {3, 1, std::nullopt},     {255, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    TavrinUsage record{};
    record.usage_class = c.cls;
    record.reserved = 0xAA;  // ignored on input
    record.id = c.id;
    EXPECT_EQ(capi::usage_from_c(record), c.expected)
        << "class " << int(c.cls) << " id " << c.id;
    if (c.expected) {
      // Writing a usage back sets the reserved byte to 0, whatever the input record held.
      EXPECT_EQ(bytes_of(capi::usage_to_c(*c.expected))[1], 0);
    }
  }
}

TEST(CConversion, LockTargetValidity) {
  EXPECT_EQ(capi::lock_target_from_c(tavrin_lock_target_axis(0)), LockTarget(Axis::X));
  EXPECT_EQ(capi::lock_target_from_c(tavrin_lock_target_axis(3)), LockTarget(Axis::Pan));
  // Axis numbers stop at 3, and a usage inside a lock target is checked by the same rules, so key
  // 256 or class 3 fails.
  EXPECT_FALSE(capi::lock_target_from_c(tavrin_lock_target_axis(5)).has_value());
  EXPECT_EQ(capi::lock_target_from_c(tavrin_lock_target_usage(tavrin_usage_key(4))),
            LockTarget(Usage::key(4)));
  EXPECT_FALSE(capi::lock_target_from_c(tavrin_lock_target_usage(tavrin_usage_key(256))));
  TavrinLockTarget bad_class = tavrin_lock_target_usage(tavrin_usage_key(4));
  bad_class.usage.usage_class = 3;
  EXPECT_FALSE(capi::lock_target_from_c(bad_class).has_value());

  // An axis target ignores whatever its usage field holds.
  TavrinLockTarget axis_with_junk = tavrin_lock_target_axis(1);
  axis_with_junk.usage.usage_class = 9;
  // Class 9 in the usage field is ignored because the target byte says axis 1.
  EXPECT_EQ(capi::lock_target_from_c(axis_with_junk), LockTarget(Axis::Y));

  // Written back: an axis with a zero usage, a usage with target 4.
  EXPECT_EQ(bytes_of(capi::lock_target_to_c(LockTarget(Axis::Wheel))),
            bytes_of(tavrin_lock_target_axis(2)));
  EXPECT_EQ(bytes_of(capi::lock_target_to_c(LockTarget(Usage::media(0xE9)))),
            bytes_of(tavrin_lock_target_usage(tavrin_usage_media(0xE9))));
}

TEST(CConversion, MotionReadsOnlyTheFieldsOfItsKind) {
  TavrinMotion record{};
  record.dx = 1;
  record.dy = -2;
  record.wheel = 3;
  record.pan = -4;
  record.kind = 0;
  // The kind picks which fields are read: cursor takes dx and dy, wheel takes wheel, and pan takes
  // pan; kind 3 is rejected.
  EXPECT_EQ(capi::motion_from_c(record), Motion::cursor(1, -2));
  record.kind = 1;
  EXPECT_EQ(capi::motion_from_c(record), Motion::wheel(3));
  record.kind = 2;
  EXPECT_EQ(capi::motion_from_c(record), Motion::pan(-4));
  record.kind = 3;
  EXPECT_FALSE(capi::motion_from_c(record).has_value());

  // Written back, the unused fields are zero, matching the constructor's bytes.
  EXPECT_EQ(bytes_of(capi::motion_to_c(Motion::pan(-4))), bytes_of(tavrin_motion_pan(-4)));
  EXPECT_EQ(bytes_of(capi::motion_to_c(Motion::cursor(-1, 5))),
            bytes_of(tavrin_motion_cursor(-1, 5)));
}

}  // namespace
}  // namespace tavrin
