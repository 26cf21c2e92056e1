// DesiredState: what the host re-sends after a reconnect or a box restart.
// The lock rows, their re-send order and the undo records are where a wrong
// re-send would come from, so most cases here are about them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/desired_state.h"

namespace tavrin {
namespace {

// Whole-class keys for buttons, keys and media, classes 0, 1 and 2.
constexpr TargetKey kButtons{0, kWholeClass};
constexpr TargetKey kKeys{1, kWholeClass};
constexpr TargetKey kMediaAll{2, kWholeClass};

TargetKey button(std::uint16_t id) { return {0, id}; }
TargetKey key(std::uint16_t id) { return {1, id}; }
TargetKey media(std::uint16_t id) { return {2, id}; }
TargetKey axis(Axis a) { return TargetKey::of(a); }

// Slots in order: positive, negative, with, against; 100 is the untouched value, so the last two
// default to it.
Slots slots(std::int16_t p, std::int16_t n, std::int16_t w = 100, std::int16_t a = 100) {
  return {p, n, w, a};
}

// Everything the record holds, comparable in one go.
struct Snapshot {
  std::map<TargetKey, Action> overrides;
  std::map<TargetKey, Slots> slots;
  std::vector<std::uint16_t> media_order;
  std::vector<StoredRewrite> rewrites;
  std::vector<StoredTransform> transforms;

  // Copies all five views so that == compares the whole record; the recorded button count is not
  // captured.
  explicit Snapshot(const DesiredState& s)
      : overrides(s.overrides()),
        slots(s.slots()),
        media_order(s.media_order()),
        rewrites(s.rewrites()),
        transforms(s.transforms()) {}
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

class DesiredStateTest : public ::testing::Test {
 protected:
  // Returns the undo so a test can restore exactly this one change.
  LockUndo lock(TargetKey k, Direction d, std::int16_t scale) {
    return state.apply_lock(k, d, scale);
  }
  std::map<TargetKey, Slots> rows() const { return state.slots(); }

  DesiredState state;
};

// ---- Overrides ----

TEST_F(DesiredStateTest, OverridesFollowTheLastAction) {
  // A soft release removes the entry, while a force release is kept as the held action, so only
  // button 1 remains.
  state.apply(Usage::key(4), Action::Press);
  state.apply(Usage::key(4), Action::SoftRelease);
  state.apply(Usage::button(1), Action::Press);
  state.apply(Usage::button(1), Action::ForceRelease);
  state.apply(Usage::media(0xE9), Action::SoftRelease);  // nothing held: no entry

  const std::vector<std::pair<Usage, Action>> expected = {{Usage::button(1), Action::ForceRelease}};
  EXPECT_EQ(state.held(), expected);
}

TEST_F(DesiredStateTest, HeldListsOverridesByClassThenId) {
  state.apply(0x00E9, 2, Action::Press);
  state.apply(0x0010, 1, Action::ForceRelease);
  state.apply(0x0300, 0, Action::Press);
  state.apply(0x0004, 1, Action::Press);
  state.apply(7, 5, Action::Press);  // not a usage class: never re-sent

  // Sorted by class (buttons, keys, media) and then by id, not by the order the actions came in.
  const std::vector<std::pair<Usage, Action>> expected = {
      {Usage::button(0x300), Action::Press},
      {Usage::key(4), Action::Press},
      {Usage::key(0x10), Action::ForceRelease},
      {Usage::media(0xE9), Action::Press},
  };
  EXPECT_EQ(state.held(), expected);
}

// ---- Recording locks ----

struct LockCase {
  const char* name;
  TargetKey key;
  Direction direction;
  std::int16_t scale;
  std::optional<Slots> row;  // the row afterwards, or none
};

TEST_F(DesiredStateTest, OneLockOnAnEmptyRecord) {
  // For buttons, keys and media any scale below 100 records a block (0), exactly 100 removes, and
  // above 100 records nothing; axes keep the exact scale, negative or amplified. Positive and
  // Negative set one slot and leave the other at 100; With and Against fill the third and fourth.
  const std::vector<LockCase> cases = {
      {"button block", button(3), Direction::Both, 0, slots(0, 0)},
      {"button partial scale records a block", button(3), Direction::Positive, 50, slots(0, 100)},
      {"key scale 99 records a block", key(4), Direction::Negative, 99, slots(100, 0)},
      {"key amplify records a pass", key(4), Direction::Both, 150, std::nullopt},
      {"media scale 100 leaves nothing", media(0xE9), Direction::Both, 100, std::nullopt},
      {"axis keeps its scale", axis(Axis::Y), Direction::Positive, -50, slots(-50, 100)},
      {"axis amplify", axis(Axis::X), Direction::Both, 250, slots(250, 250)},
      {"axis with", axis(Axis::Wheel), Direction::With, 30, slots(100, 100, 30, 100)},
      {"axis against", axis(Axis::Pan), Direction::Against, 0, slots(100, 100, 100, 0)},
      {"key blanket", kKeys, Direction::Both, 0, slots(0, 0)},
  };
  for (const auto& c : cases) {
    // A fresh record per case keeps rows of one case out of the next.
    DesiredState s;
    s.apply_lock(c.key, c.direction, c.scale);
    const auto found = s.slots().find(c.key);
    if (c.row) {
      ASSERT_NE(found, s.slots().end()) << c.name;
      EXPECT_EQ(found->second, *c.row) << c.name;
      EXPECT_EQ(s.slots().size(), 1u) << c.name;
    } else {
      EXPECT_TRUE(s.slots().empty()) << c.name;
    }
  }
}

TEST_F(DesiredStateTest, BothResetsTheBearingSlots) {
  // With and Against fill the last two slots; the final Both writes both sides and returns both
  // bearing slots to 100.
  lock(axis(Axis::X), Direction::With, 30);
  lock(axis(Axis::X), Direction::Against, 40);
  lock(axis(Axis::X), Direction::Both, 0);
  EXPECT_EQ(rows().at(axis(Axis::X)), slots(0, 0));
}

TEST_F(DesiredStateTest, BothThenUnlockLeavesNoRowAndNoMediaOrder) {
  // A media id locked below 100 is appended to media_order, and unlocking at 100 removes both row
  // and order entry. An axis row back to 100 everywhere is dropped too.
  lock(media(0xE9), Direction::Both, 0);
  EXPECT_EQ(state.media_order(), (std::vector<std::uint16_t>{0xE9}));
  lock(media(0xE9), Direction::Both, 100);
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(state.media_order().empty());

  lock(axis(Axis::Y), Direction::Both, 20);
  lock(axis(Axis::Y), Direction::Both, 100);
  EXPECT_TRUE(rows().empty());
}

TEST_F(DesiredStateTest, MediaBlanketNeverEntersTheMediaOrder) {
  // The blanket gets a row but no place in media_order, which holds single media ids only.
  lock(kMediaAll, Direction::Both, 0);
  EXPECT_EQ(rows().at(kMediaAll), slots(0, 0));
  EXPECT_TRUE(state.media_order().empty());
}

// ---- The button blanket ----

TEST_F(DesiredStateTest, LockingOneButtonSplitsTheBlanketWithDefaultCount) {
  // With no recorded count the blanket splits over buttons 0 to 4, each copying its slots; button
  // 2 at 100 on both sides is then back to untouched and dropped, leaving four rows.
  lock(kButtons, Direction::Both, 0);
  const Snapshot before(state);

  const LockUndo undo = lock(button(2), Direction::Both, 100);

  const std::map<TargetKey, Slots> expected = {{button(0), slots(0, 0)},
                                               {button(1), slots(0, 0)},
                                               {button(3), slots(0, 0)},
                                               {button(4), slots(0, 0)}};
  EXPECT_EQ(rows(), expected);

  // One restore undoes the whole split: the four rows go and the blanket returns.
  state.restore_lock(undo);
  EXPECT_EQ(Snapshot(state), before);
  EXPECT_EQ(rows(), (std::map<TargetKey, Slots>{{kButtons, slots(0, 0)}}));
}

TEST_F(DesiredStateTest, SplitUsesTheRecordedButtonCount) {
  // A count of 3 makes the split give buttons 0 to 2, each slots(0, 100); button 1's Negative 0
  // then closes its other side.
  state.record_button_count(3);
  lock(kButtons, Direction::Positive, 0);
  lock(button(1), Direction::Negative, 0);

  const std::map<TargetKey, Slots> expected = {
      {button(0), slots(0, 100)}, {button(1), slots(0, 0)}, {button(2), slots(0, 100)}};
  EXPECT_EQ(rows(), expected);
}

TEST_F(DesiredStateTest, SplitForAButtonBeyondTheCountKeepsTheCountedRows) {
  // Button 7 is outside the five split rows, so its row starts from 100 rather than from the
  // blanket and only the positive slot goes to 0; five copies plus one make six.
  lock(kButtons, Direction::Both, 0);
  lock(button(7), Direction::Positive, 0);

  EXPECT_FALSE(rows().contains(kButtons));
  for (std::uint16_t j = 0; j < 5; ++j) EXPECT_EQ(rows().at(button(j)), slots(0, 0)) << j;
  EXPECT_EQ(rows().at(button(7)), slots(0, 100));
  EXPECT_EQ(rows().size(), 6u);
}

TEST_F(DesiredStateTest, LockingAllButtonsRemovesSingleButtonRows) {
  // The blanket drops every single-button row, button 9 included, and starts fresh, so Negative 0
  // gives slots(100, 0); the key row stays.
  lock(button(1), Direction::Both, 0);
  lock(button(9), Direction::Positive, 0);
  lock(key(4), Direction::Both, 0);
  const Snapshot before(state);

  const LockUndo undo = lock(kButtons, Direction::Negative, 0);
  EXPECT_EQ(rows(), (std::map<TargetKey, Slots>{{kButtons, slots(100, 0)}, {key(4), slots(0, 0)}}));

  state.restore_lock(undo);
  EXPECT_EQ(Snapshot(state), before);
}

TEST_F(DesiredStateTest, ButtonBlanketIsResentPerButtonId) {
  // The blanket replaces button 3's row and is re-sent as one command per button id below the
  // count, five by default.
  lock(button(3), Direction::Both, 0);
  lock(kButtons, Direction::Both, 0);

  std::vector<LockCommand> expected;
  for (std::uint16_t j = 0; j < 5; ++j) expected.push_back({button(j), Direction::Both, 0});
  EXPECT_EQ(state.held_locks(), expected);

  // The count is read at re-send time: recording 2 after the lock shrinks the expansion without
  // touching the row.
  state.record_button_count(2);
  EXPECT_EQ(state.held_locks(), (std::vector<LockCommand>{{button(0), Direction::Both, 0},
                                                           {button(1), Direction::Both, 0}}));
}

TEST_F(DesiredStateTest, ZeroReportedButtonsResendsTheBlanketForNone) {
  // A count of 0 expands the blanket into no commands, yet its row still keeps the record
  // non-empty.
  state.record_button_count(0);
  lock(kButtons, Direction::Both, 0);
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_TRUE(state.held_locks().empty());
  EXPECT_FALSE(state.is_empty());
}

// ---- Undo ----

// Each case builds a record, applies one more lock and checks that the undo
// brings back exactly the record before it.
struct UndoCase {
  const char* name;
  std::vector<LockCommand> setup;
  LockCommand change;
};

TEST_F(DesiredStateTest, RestoreLockPutsBackExactlyWhatWasThere) {
  const std::vector<UndoCase> cases = {
      {"new row", {}, {button(1), Direction::Both, 0}},
      {"changed row", {{axis(Axis::X), Direction::Positive, 20}}, {axis(Axis::X), Direction::Both, 0}},
      {"removed row", {{key(4), Direction::Both, 0}}, {key(4), Direction::Both, 100}},
      {"split blanket", {{kButtons, Direction::Positive, 0}}, {button(0), Direction::Negative, 0}},
      {"blanket over rows",
       {{button(1), Direction::Both, 0}, {button(2), Direction::Positive, 0}},
       {kButtons, Direction::Both, 0}},
      {"blanket replaced", {{kButtons, Direction::Both, 0}}, {kButtons, Direction::Positive, 100}},
      {"media appended",
       {{media(0xE9), Direction::Both, 0}},
       {media(0xCD), Direction::Both, 0}},
      {"media dropped from the middle",
       {{media(0xE9), Direction::Both, 0},
        {media(0xCD), Direction::Both, 0},
        {media(0xB5), Direction::Both, 0}},
       {media(0xCD), Direction::Both, 100}},
      {"media relock keeps its place",
       {{media(0xE9), Direction::Both, 0}, {media(0xCD), Direction::Both, 0}},
       {media(0xE9), Direction::Both, 50}},
  };
  for (const auto& c : cases) {
    DesiredState s;
    for (const auto& cmd : c.setup) s.apply_lock(cmd.key, cmd.direction, cmd.scale);
    const Snapshot before(s);
    const auto held_before = s.held_locks();
    const LockUndo undo = s.apply_lock(c.change.key, c.change.direction, c.change.scale);
    // held_locks is compared too, so media ids must come back in their old positions, not just as
    // the same set.
    s.restore_lock(undo);
    EXPECT_EQ(Snapshot(s), before) << c.name;
    EXPECT_EQ(s.held_locks(), held_before) << c.name;
  }
}

TEST_F(DesiredStateTest, UndoRecordsRowsInTheOrderTheyChanged) {
  lock(kButtons, Direction::Both, 0);
  // Each undo row holds a key and its value before the step, nullopt when absent: five split rows
  // as absent, the blanket at slots(0, 0), then button 1 again with the blanket copy it held
  // before its own lock.
  const LockUndo undo = lock(button(1), Direction::Positive, 100);
  const std::vector<LockUndo::Row> expected = {
      {button(0), std::nullopt}, {button(1), std::nullopt}, {button(2), std::nullopt},
      {button(3), std::nullopt}, {button(4), std::nullopt}, {kButtons, slots(0, 0)},
      {button(1), slots(0, 0)},
  };
  EXPECT_EQ(undo.rows, expected);
  // No media id was touched, so the media part of the undo is empty.
  EXPECT_TRUE(undo.media_order.empty());
}

// ---- Re-send order ----

struct RowCommandCase {
  const char* name;
  std::vector<std::pair<Direction, std::int16_t>> locks;  // applied to axis X
  std::vector<std::pair<Direction, std::int16_t>> resent;
};

TEST_F(DesiredStateTest, RowsBecomeTheFewestCommands) {
  // Equal positive and negative re-send as one Both, unequal ones as two commands, and set bearing
  // slots follow in With then Against order whatever order they were locked in; with a bearing
  // slot set, equal sides still go out as Positive and Negative.
  const std::vector<RowCommandCase> cases = {
      {"both at 0", {{Direction::Positive, 0}, {Direction::Negative, 0}}, {{Direction::Both, 0}}},
      {"positive only", {{Direction::Positive, 0}}, {{Direction::Positive, 0}}},
      {"negative only", {{Direction::Negative, 30}}, {{Direction::Negative, 30}}},
      {"differing signs",
       {{Direction::Both, 50}, {Direction::Negative, -50}},
       {{Direction::Positive, 50}, {Direction::Negative, -50}}},
      {"equal with a bearing slot",
       {{Direction::Both, 0}, {Direction::Against, 20}},
       {{Direction::Positive, 0}, {Direction::Negative, 0}, {Direction::Against, 20}}},
      {"bearing slots in slot order",
       {{Direction::Against, 10}, {Direction::With, 20}},
       {{Direction::With, 20}, {Direction::Against, 10}}},
  };
  for (const auto& c : cases) {
    DesiredState s;
    for (const auto& [d, scale] : c.locks) s.apply_lock(axis(Axis::X), d, scale);
    std::vector<LockCommand> expected;
    for (const auto& [d, scale] : c.resent) expected.push_back({axis(Axis::X), d, scale});
    EXPECT_EQ(s.held_locks(), expected) << c.name;
  }
}

TEST_F(DesiredStateTest, HeldLocksComeByClassWithMediaInLockOrder) {
  // Expected order: buttons, keys by id, media ids in media_order then the media blanket, then
  // axes with X before Y.
  lock(axis(Axis::Y), Direction::Both, 0);
  lock(kMediaAll, Direction::Both, 0);
  lock(media(0x00E9), Direction::Both, 0);
  lock(key(0x10), Direction::Both, 0);
  lock(media(0x00CD), Direction::Both, 0);
  lock(axis(Axis::X), Direction::Negative, 0);
  lock(key(0x04), Direction::Positive, 0);
  lock(button(2), Direction::Both, 0);
  // Scale 50 on media is below 100, so it records a block, which is why 0xE9's command still shows
  // 0.
  lock(media(0x00E9), Direction::Both, 50);  // already held: keeps its place

  const std::vector<LockCommand> expected = {
      {button(2), Direction::Both, 0},
      {key(0x04), Direction::Positive, 0},
      {key(0x10), Direction::Both, 0},
      {media(0x00E9), Direction::Both, 0},
      {media(0x00CD), Direction::Both, 0},
      {kMediaAll, Direction::Both, 0},
      {axis(Axis::X), Direction::Negative, 0},
      {axis(Axis::Y), Direction::Both, 0},
  };
  EXPECT_EQ(state.held_locks(), expected);
}

TEST_F(DesiredStateTest, AMediaIdUnlockedAndLockedAgainMovesToTheEnd) {
  // The unlock drops 0xE9 from the order, so locking it again appends it after 0xCD.
  lock(media(0xE9), Direction::Both, 0);
  lock(media(0xCD), Direction::Both, 0);
  lock(media(0xE9), Direction::Both, 100);
  lock(media(0xE9), Direction::Both, 0);
  EXPECT_EQ(state.media_order(), (std::vector<std::uint16_t>{0xCD, 0xE9}));
  EXPECT_EQ(state.held_locks(), (std::vector<LockCommand>{{media(0xCD), Direction::Both, 0},
                                                           {media(0xE9), Direction::Both, 0}}));
}

TEST_F(DesiredStateTest, KeyBlanketStaysOneWholeClassCommand) {
  // The key row and the key blanket are both kept, the blanket re-sent after the single-key
  // command.
  lock(kKeys, Direction::Negative, 0);
  lock(key(4), Direction::Positive, 0);  // keys do not split
  EXPECT_EQ(state.held_locks(), (std::vector<LockCommand>{{key(4), Direction::Positive, 0},
                                                           {kKeys, Direction::Negative, 0}}));
}

// ---- Rewrite rules ----

StoredRewrite rule(std::uint16_t id, std::vector<std::uint8_t> payload = {0x7F}) {
  // Rules differ only in id and payload; by default each carries a one-byte payload.
  return {RewriteClass::HidIn, id, Direction::Positive, RewriteAction::Patch, 2, {0x01}, {0xFF},
          std::move(payload)};
}

std::vector<std::uint16_t> rule_ids(const DesiredState& s) {
  std::vector<std::uint16_t> ids;
  for (const auto& r : s.rewrites()) ids.push_back(r.id);
  return ids;
}

class RewriteTest : public DesiredStateTest {
 protected:
  void SetUp() override {
    // Rules 1 to 3, each with a one-byte payload.
    for (std::uint16_t id : {1, 2, 3}) state.apply_rewrite(rule(id));
  }
};

TEST_F(RewriteTest, NewRuleIsAppendedAndItsUndoRemovesIt) {
  const Snapshot before(state);
  // A new key is appended; the undo holds index 3 and no previous rule, so restoring removes it.
  const RewriteUndo undo = state.apply_rewrite(rule(4));
  EXPECT_EQ(rule_ids(state), (std::vector<std::uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(undo.index, 3u);
  EXPECT_FALSE(undo.previous.has_value());
  state.restore_rewrite(undo);
  EXPECT_EQ(Snapshot(state), before);
}

TEST_F(RewriteTest, IdenticalRuleKeepsItsPlace) {
  const Snapshot before(state);
  // An identical rule stays put; the undo holds it as the previous value, so restoring changes
  // nothing.
  const RewriteUndo undo = state.apply_rewrite(rule(1));
  EXPECT_EQ(Snapshot(state), before);
  EXPECT_EQ(undo.index, 0u);
  EXPECT_EQ(undo.previous, rule(1));
  state.restore_rewrite(undo);
  EXPECT_EQ(Snapshot(state), before);
}

TEST_F(RewriteTest, ChangedContentMovesToTheEndAndUndoMovesItBack) {
  const Snapshot before(state);
  // Same key with new action and payload: the rule moves to the end, and the undo's old index 0
  // lets restore put the old rule back there.
  StoredRewrite changed = rule(1, {0x10, 0x20});
  changed.action = RewriteAction::Replace;
  const RewriteUndo undo = state.apply_rewrite(changed);
  EXPECT_EQ(rule_ids(state), (std::vector<std::uint16_t>{2, 3, 1}));
  EXPECT_EQ(state.rewrites().back(), changed);
  EXPECT_EQ(undo.index, 0u);
  EXPECT_EQ(undo.previous, rule(1));

  state.restore_rewrite(undo);
  EXPECT_EQ(Snapshot(state), before);
}

TEST_F(RewriteTest, RemoveAndRestore) {
  const Snapshot before(state);
  const RewriteUndo undo = state.remove_rewrite(rule(2).key());
  EXPECT_EQ(rule_ids(state), (std::vector<std::uint16_t>{1, 3}));
  EXPECT_FALSE(state.holds_rewrite(rule(2).key()));
  EXPECT_EQ(undo.index, 1u);
  state.restore_rewrite(undo);
  EXPECT_EQ(Snapshot(state), before);

  // An unheld key changes nothing and reports the list size, 3, as its index with no previous
  // rule; restoring that also changes nothing.
  const RewriteUndo none = state.remove_rewrite(rule(9).key());
  EXPECT_FALSE(none.previous.has_value());
  EXPECT_EQ(none.index, 3u);
  EXPECT_EQ(Snapshot(state), before);
  state.restore_rewrite(none);
  EXPECT_EQ(Snapshot(state), before);
}

TEST_F(RewriteTest, RestoreIntoAShorterListAppends) {
  // Rule 3 was at index 2; with rule 1 also gone only one rule is left, so index 2 is past the end
  // and the rule is appended.
  const RewriteUndo undo = state.remove_rewrite(rule(3).key());
  state.remove_rewrite(rule(1).key());
  state.restore_rewrite(undo);
  EXPECT_EQ(rule_ids(state), (std::vector<std::uint16_t>{2, 3}));
}

TEST_F(RewriteTest, IdentityIsTheKeyNotTheContent) {
  // The key covers the mask but not the payload: another mask is a separate rule, appended as a
  // second id 1, while an empty payload still matches rule 1.
  StoredRewrite other_mask = rule(1);
  other_mask.mask = {0x0F};
  EXPECT_FALSE(state.holds_rewrite(other_mask.key()));
  EXPECT_TRUE(state.holds_rewrite(rule(1, {}).key()));
  state.apply_rewrite(other_mask);
  EXPECT_EQ(rule_ids(state), (std::vector<std::uint16_t>{1, 2, 3, 1}));
}

TEST_F(RewriteTest, PoolCountsEveryOtherRulesPayload) {
  // Rule 2 now has 100 payload bytes and moves to the end. Only payload bytes count: excluding an
  // unheld key gives 1 + 100 + 1 = 102, excluding rule 2 leaves 2, excluding rule 1 leaves 101.
  state.apply_rewrite(rule(2, std::vector<std::uint8_t>(100)));
  EXPECT_EQ(state.rewrite_pool_used_except(rule(9).key()), 102u);
  EXPECT_EQ(state.rewrite_pool_used_except(rule(2).key()), 2u);
  EXPECT_EQ(state.rewrite_pool_used_except(rule(1).key()), 101u);
}

TEST_F(RewriteTest, TakenRulesPutBackInSavedOrderRestoreTheList) {
  const Snapshot before(state);
  // take_rewrites empties the list and returns it in order; re-applying in that order rebuilds the
  // same list.
  const auto saved = state.take_rewrites();
  EXPECT_TRUE(state.rewrites().empty());
  for (const auto& r : saved) state.apply_rewrite(r);
  EXPECT_EQ(Snapshot(state), before);
}

// ---- Transforms ----

StoredTransform remap(TargetKey from, TargetKey to) { return {TransformOp::Remap, from, to}; }
StoredTransform swap(Axis a, Axis b) { return {TransformOp::Swap, axis(a), axis(b)}; }

class TransformTest : public DesiredStateTest {
 protected:
  void SetUp() override {
    // Transforms are keyed by their directed from and to pair.
    state.add_transform(swap(Axis::X, Axis::Y));
    state.add_transform(remap(button(1), key(0x2C)));
    state.add_transform(remap(axis(Axis::Wheel), axis(Axis::Pan)));
  }
};

TEST_F(TransformTest, AddNewAppendsAndUndoRemoves) {
  const Snapshot before(state);
  const TransformUndo undo = state.add_transform(remap(button(2), media(0xE9)));
  EXPECT_EQ(state.transforms().size(), 4u);
  EXPECT_EQ(state.transforms().back(), remap(button(2), media(0xE9)));
  EXPECT_FALSE(undo.previous.has_value());
  state.restore_transform(undo);
  EXPECT_EQ(Snapshot(state), before);
}

TEST_F(TransformTest, SamePairIsReplacedInPlaceAndUndoRestoresTheOp) {
  const Snapshot before(state);
  // Same X to Y pair with another op is replaced at index 0 in place, and the undo keeps the old
  // Swap.
  const TransformUndo undo = state.add_transform({TransformOp::Remap, axis(Axis::X), axis(Axis::Y)});
  EXPECT_EQ(state.transforms().size(), 3u);
  EXPECT_EQ(state.transforms()[0].op, TransformOp::Remap);
  EXPECT_EQ(undo.index, 0u);
  EXPECT_EQ(undo.previous, swap(Axis::X, Axis::Y));
  state.restore_transform(undo);
  EXPECT_EQ(Snapshot(state), before);
}

TEST_F(TransformTest, PairIsDirected) {
  // Y to X is a different key and is appended as a fourth entry.
  EXPECT_TRUE(state.holds_transform(axis(Axis::X), axis(Axis::Y)));
  EXPECT_FALSE(state.holds_transform(axis(Axis::Y), axis(Axis::X)));
  state.add_transform(swap(Axis::Y, Axis::X));
  EXPECT_EQ(state.transforms().size(), 4u);
}

TEST_F(TransformTest, RemoveAndRestoreAtItsIndex) {
  const Snapshot before(state);
  const TransformUndo undo = state.remove_transform(remap(button(1), key(0x2C)));
  EXPECT_EQ(state.transforms().size(), 2u);
  EXPECT_EQ(undo.index, 1u);
  state.restore_transform(undo);
  EXPECT_EQ(Snapshot(state), before);
}

TEST_F(TransformTest, RemovingWhatIsNotHeldChangesNothing) {
  const Snapshot before(state);
  // An unheld pair gives an undo with no previous value, and restoring it does nothing.
  const TransformUndo undo = state.remove_transform(remap(button(4), key(1)));
  EXPECT_FALSE(undo.previous.has_value());
  EXPECT_EQ(Snapshot(state), before);
  state.restore_transform(undo);
  EXPECT_EQ(Snapshot(state), before);
}

TEST_F(TransformTest, RestoreIntoAShorterListAppends) {
  // Wheel to Pan was at index 2; with the swap at index 0 also gone one entry is left, so the
  // restore appends it.
  const TransformUndo undo = state.remove_transform(remap(axis(Axis::Wheel), axis(Axis::Pan)));
  state.remove_transform(swap(Axis::X, Axis::Y));
  state.restore_transform(undo);
  EXPECT_EQ(state.transforms(), (std::vector<StoredTransform>{
                                    remap(button(1), key(0x2C)),
                                    remap(axis(Axis::Wheel), axis(Axis::Pan))}));
}

TEST_F(TransformTest, TakenTransformsPutBackInSavedOrderRestoreTheList) {
  const Snapshot before(state);
  const auto saved = state.take_transforms();
  EXPECT_TRUE(state.transforms().empty());
  for (const auto& t : saved) state.add_transform(t);
  EXPECT_EQ(Snapshot(state), before);
}

// ---- Capabilities, clear, emptiness ----

TEST_F(DesiredStateTest, ButtonCountIsClampedAndDefaultsToFive) {
  // Before any count is recorded the effective count is 5; 40 is clamped to 16, and a recorded 0
  // stays 0 instead of falling back to 5.
  EXPECT_FALSE(state.caps_known());
  EXPECT_EQ(state.effective_button_count(), 5);
  state.record_button_count(40);
  EXPECT_TRUE(state.caps_known());
  EXPECT_EQ(state.button_count(), 16);
  state.record_button_count(0);
  EXPECT_EQ(state.effective_button_count(), 0);
}

TEST_F(DesiredStateTest, ClearForgetsEverythingButTheCapabilities) {
  state.record_button_count(3);
  state.apply(Usage::key(4), Action::Press);
  lock(media(0xE9), Direction::Both, 0);
  lock(axis(Axis::X), Direction::Both, 0);
  state.apply_rewrite(rule(1));
  state.add_transform(swap(Axis::X, Axis::Y));

  state.clear();

  EXPECT_TRUE(state.is_empty());
  EXPECT_TRUE(state.held().empty());
  EXPECT_TRUE(state.held_locks().empty());
  EXPECT_TRUE(state.media_order().empty());
  EXPECT_TRUE(state.rewrites().empty());
  EXPECT_TRUE(state.transforms().empty());
  EXPECT_TRUE(state.caps_known());
  EXPECT_EQ(state.button_count(), 3);

  // The count of 3 kept through clear still drives the blanket expansion.
  lock(kButtons, Direction::Both, 0);
  EXPECT_EQ(state.held_locks().size(), 3u);
}

TEST_F(DesiredStateTest, AnyHeldKindMakesTheRecordNonEmpty) {
  EXPECT_TRUE(state.is_empty());
  // A recorded button count alone does not make the record non-empty.
  state.record_button_count(8);
  EXPECT_TRUE(state.is_empty());

  // Captureless lambdas convert to plain function pointers, one per kind of held state, each run
  // on a fresh record.
  const std::vector<std::pair<const char*, void (*)(DesiredState&)>> holders = {
      {"override", [](DesiredState& s) { s.apply(Usage::button(0), Action::ForceRelease); }},
      {"lock", [](DesiredState& s) { s.apply_lock(axis(Axis::Pan), Direction::Both, 0); }},
      {"rewrite", [](DesiredState& s) { s.apply_rewrite(rule(1)); }},
      {"transform", [](DesiredState& s) { s.add_transform(swap(Axis::X, Axis::Y)); }},
  };
  for (const auto& [name, hold] : holders) {
    DesiredState s;
    hold(s);
    EXPECT_FALSE(s.is_empty()) << name;
  }

  // A press cancelled by a soft release and a lock undone at scale 100 leave nothing behind.
  state.apply(Usage::key(1), Action::Press);
  state.apply(Usage::key(1), Action::SoftRelease);
  lock(key(1), Direction::Both, 0);
  lock(key(1), Direction::Both, 100);
  EXPECT_TRUE(state.is_empty());
}

}  // namespace
}  // namespace tavrin
