// The re-send order of the desired state: what a reconnect, a reapply, a
// restart recovery and the keepalive refresh send, and in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error/error.h"
#include "state/reapply_order.h"
#include "types/catch_filter.h"

namespace tavrin {
namespace {

// Records each send as a short text; fails the send numbered `fail_at`.
class RecordingSink : public ResendSink {
 public:
  // The default SIZE_MAX is a count that `sent` never reaches, so the sink never fails.
  explicit RecordingSink(std::size_t fail_at = SIZE_MAX) : fail_at_(fail_at) {}

  // Each override is recorded as "override <usage id> <action as int>", so a press of button 2
  // appears as "override 2 1".
  Status send_override(Usage usage, Action action) override {
    return note("override " + std::to_string(usage.id) + " " +
                std::to_string(static_cast<int>(action)));
  }
  Status send_lock(const LockCommand& c) override {
    return note("lock " + std::to_string(c.key.cls) + "/" + std::to_string(c.key.id) + " " +
                std::to_string(c.scale));
  }
  // wire() gives the (class, id) pair the entry is sent as.
  Status send_catch_entry(const CatchFilter& entry) override {
    const auto [cls, id] = entry.wire();
    return note("catch " + std::to_string(cls) + "/" + std::to_string(id));
  }
  Status send_rewrite(const StoredRewrite& r) override {
    return note("rewrite " + std::to_string(r.id));
  }
  Status send_transform(const StoredTransform& t) override {
    return note("transform " + std::to_string(t.source.id) + ">" + std::to_string(t.dest.id));
  }
  // Only the first setting byte is recorded; at(0) throws if the frame's byte list is empty.
  Status send_clip_config(const ClipConfigFrame& f) override {
    return note("clip " + std::to_string(static_cast<int>(f.first)) + " " +
                std::to_string(f.second.at(0)));
  }

  std::vector<std::string> sent;

 private:
  // fail_at is compared with the number already recorded: fail_at 2 lets two sends through, fails
  // the third, and leaves it unrecorded.
  Status note(std::string what) {
    if (sent.size() == fail_at_) return Error::io("unplugged");
    sent.push_back(std::move(what));
    return {};
  }
  std::size_t fail_at_;
};

// A HidIn rewrite with a one-byte match and a full 0xFF mask; only the id differs between rules.
StoredRewrite rule(std::uint16_t id) {
  StoredRewrite r;
  r.cls = RewriteClass::HidIn;
  r.id = id;
  r.match = {1};
  r.mask = {0xFF};
  return r;
}

StoredTransform swap(Axis a, Axis b) {
  // For X and Y this shows up in the sink as "transform 0>1".
  return {TransformOp::Swap, TargetKey::of(a), TargetKey::of(b)};
}

// One item of every recorded kind, each added in the reverse of the order
// it is re-sent in, so an order taken from insertion would show.
class ReapplyOrderTest : public ::testing::Test {
 protected:
  // Added in the order transform, rewrite, lock, override, the reverse of the resend order.
  void SetUp() override {
    state.add_transform(swap(Axis::X, Axis::Y));
    state.apply_rewrite(rule(7));
    state.apply_lock(TargetKey{1, 4}, Direction::Both, 0);
    state.apply(Usage::button(2), Action::Press);
  }

  // Snapshot, then resend through a fresh sink, so each call sees only its own sends; a failed
  // resend is reported but the lines sent so far are still returned.
  std::vector<std::string> sent_for(std::span<const ResendStep> steps) {
    RecordingSink sink;
    const auto snapshot = take_resend_snapshot(state, steps);
    EXPECT_TRUE(resend(snapshot, steps, sink).ok());
    return sink.sent;
  }

  DesiredState state;
};

TEST_F(ReapplyOrderTest, ReapplySendsOverridesLocksRewritesThenTransforms) {
  const std::vector<std::string> expected = {"override 2 1", "lock 1/4 0", "rewrite 7",
                                             "transform 0>1"};
  // Reapply order: overrides, then locks, then rewrites, then transforms.
  EXPECT_EQ(sent_for(reapply_steps(false)), expected);
  // With no clip configuration recorded, asking for it adds nothing.
  EXPECT_EQ(sent_for(reapply_steps(true)), expected);
}

TEST_F(ReapplyOrderTest, RefreshSendsOnlyRewritesAndTransforms) {
  // The refresh leaves out overrides and locks.
  EXPECT_EQ(sent_for(kRefreshOrder), (std::vector<std::string>{"rewrite 7", "transform 0>1"}));
}

TEST_F(ReapplyOrderTest, TheSnapshotHoldsOnlyWhatTheStepsSend) {
  const auto s = take_resend_snapshot(state, kRefreshOrder);
  // kRefreshOrder has no override or lock step, so the snapshot does not copy them.
  EXPECT_TRUE(s.overrides.empty());
  EXPECT_TRUE(s.locks.empty());
  EXPECT_EQ(s.rewrites.size(), 1u);
  EXPECT_EQ(s.transforms.size(), 1u);
}

TEST_F(ReapplyOrderTest, TheCatchTableGoesAfterTheLocksAndTheClipConfigurationLast) {
  // A catch entry goes after the locks and before the rewrites in every order, the refresh
  // included; the clip configuration is sent only when reapply_steps(true) asks for it, and it
  // goes last.
  state.catch_table().store(collapse(std::vector{CatchFilter::exact(CatchClass::Key, 5)}));
  state.clip_note_setting(ClipSetting::Loop, 1);
  EXPECT_EQ(sent_for(reapply_steps(true)),
            (std::vector<std::string>{"override 2 1", "lock 1/4 0", "catch 1/5", "rewrite 7",
                                      "transform 0>1", "clip 20 1"}));
  EXPECT_EQ(sent_for(reapply_steps(false)),
            (std::vector<std::string>{"override 2 1", "lock 1/4 0", "catch 1/5", "rewrite 7",
                                      "transform 0>1"}));
  EXPECT_EQ(sent_for(kRefreshOrder),
            (std::vector<std::string>{"catch 1/5", "rewrite 7", "transform 0>1"}));
}

TEST_F(ReapplyOrderTest, ReleasedUsagesAreReleasedAgainFirstAndOnlyByTheReapply) {
  // Key 9 pressed and then soft-released owes a release, which goes out before every other
  // override as "override 9 0"; button 3 released and pressed again is simply held, and follows
  // button 2.
  state.apply(Usage::key(9), Action::Press);
  state.apply(Usage::key(9), Action::SoftRelease);
  state.apply(Usage::button(3), Action::SoftRelease);
  state.apply(Usage::button(3), Action::Press);  // pressed again: no release owed
  EXPECT_EQ(sent_for(reapply_steps(false)),
            (std::vector<std::string>{"override 9 0", "override 2 1", "override 3 1",
                                      "lock 1/4 0", "rewrite 7", "transform 0>1"}));
  // The refresh never re-sends the owed releases.
  EXPECT_EQ(sent_for(kRefreshOrder), (std::vector<std::string>{"rewrite 7", "transform 0>1"}));
}

TEST_F(ReapplyOrderTest, ClipConfigurationIsTheOptionalTail) {
  // reapply_steps(true) is the full kReapplyOrder ending in ClipConfig; with false that tail is
  // dropped and Transforms is last.
  EXPECT_EQ(reapply_steps(true).size(), kReapplyOrder.size());
  EXPECT_EQ(reapply_steps(true).back(), ResendStep::ClipConfig);
  EXPECT_EQ(reapply_steps(false).back(), ResendStep::Transforms);
}

TEST_F(ReapplyOrderTest, TheFirstFailedSendEndsTheResend) {
  const auto steps = reapply_steps(false);
  const auto snapshot = take_resend_snapshot(state, steps);
  // fail_at 2: the third send, the rewrite, fails, and nothing after it is tried.
  RecordingSink sink(/*fail_at=*/2);
  const Status result = resend(snapshot, steps, sink);
  ASSERT_FALSE(result.ok());
  // The error text carries the "io error: " prefix ahead of the sink's own message.
  EXPECT_EQ(result.error().message(), "io error: unplugged");
  EXPECT_EQ(sink.sent, (std::vector<std::string>{"override 2 1", "lock 1/4 0"}));
}

TEST_F(ReapplyOrderTest, ResendLeavesTheRecordAlone) {
  // The resend works from the snapshot only; the held locks, overrides, rewrites and transforms
  // stay in the record.
  const auto before_locks = state.held_locks();
  const auto before_overrides = state.held();
  sent_for(reapply_steps(true));
  EXPECT_EQ(state.held_locks(), before_locks);
  EXPECT_EQ(state.held(), before_overrides);
  EXPECT_EQ(state.rewrites().size(), 1u);
  EXPECT_EQ(state.transforms().size(), 1u);
}

}  // namespace
}  // namespace tavrin
