// The restart watch: hello handling and the simple record operations.
#include "link/restart_watch.h"

#include <gtest/gtest.h>

#include "link/transport_slot.h"
#include "support/fake_transport.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::version_payload;

class RestartWatchTest : public ::testing::Test {
 protected:
  RestartWatch watch;
  TransportSlot slot{std::make_shared<testing::FakeTransport>()};

  void hello(std::uint8_t proto) { watch.note_hello(version_payload(proto), slot); }
};

TEST_F(RestartWatchTest, StartsEmpty) {
  const auto s = watch.state();
  EXPECT_EQ(s.epoch, 0u);
  EXPECT_FALSE(s.until || s.have_session || s.seen || s.pending || s.booted_hint || s.booted);
}

TEST_F(RestartWatchTest, HelloBeforeAnyReplyIsTheNormalStart) {
  hello(9);
  const auto s = watch.state();
  EXPECT_FALSE(s.pending);
  EXPECT_EQ(s.epoch, 0u);
}

TEST_F(RestartWatchTest, HelloAfterAReplyFlagsARestart) {
  watch.mark_seen();
  hello(9);
  auto s = watch.state();
  EXPECT_FALSE(s.seen);
  EXPECT_TRUE(s.pending);
  EXPECT_TRUE(s.booted_hint);
  EXPECT_FALSE(s.booted);
  EXPECT_EQ(s.epoch, 1u);
  EXPECT_TRUE(watch.take_booted_hint());
  EXPECT_FALSE(watch.take_booted_hint());
  EXPECT_TRUE(watch.state().pending);
}

TEST_F(RestartWatchTest, HelloDuringPendingRecoveryMarksBooted) {
  watch.mark_seen();
  hello(9);
  const auto e = watch.epoch();
  hello(9);
  EXPECT_EQ(watch.epoch(), e + 1);
  EXPECT_TRUE(watch.state().booted);
  // The recovery that read the old epoch cannot finish.
  EXPECT_FALSE(watch.finish(e));
  EXPECT_TRUE(watch.state().pending);
  EXPECT_TRUE(watch.take_booted());
  EXPECT_FALSE(watch.take_booted());
  EXPECT_TRUE(watch.finish(watch.epoch()));
  EXPECT_FALSE(watch.state().pending);
}

TEST_F(RestartWatchTest, ForeignProtocolHelloMarksSlotAndThenCountsAsSeen) {
  hello(2);
  EXPECT_EQ(slot.incompatible(), std::optional<std::uint8_t>(2));
  EXPECT_FALSE(watch.state().pending);
  hello(9);  // the box came back speaking our protocol: a restart
  EXPECT_FALSE(slot.incompatible().has_value());
  EXPECT_TRUE(watch.state().pending);
  EXPECT_EQ(watch.epoch(), 1u);
}

TEST_F(RestartWatchTest, PayloadThatIsNoVersionReplyIsIgnored) {
  watch.mark_seen();
  watch.note_hello(std::vector<std::uint8_t>{0, 7, 1}, slot);  // too short
  EXPECT_FALSE(slot.incompatible().has_value());
  EXPECT_FALSE(watch.state().pending);
}

TEST_F(RestartWatchTest, SessionChangeFlagsRestart) {
  EXPECT_FALSE(watch.check_session(10));  // first record
  EXPECT_FALSE(watch.check_session(10));
  EXPECT_TRUE(watch.check_session(11));
  const auto s = watch.state();
  EXPECT_TRUE(s.pending);
  EXPECT_EQ(s.session, 11);
  watch.note_session(12);
  EXPECT_EQ(watch.state().session, 12);
}

TEST_F(RestartWatchTest, FinishWithOldEpochChangesNothing) {
  watch.flag_boot_during_reconnect();
  const auto s = watch.state();
  EXPECT_TRUE(s.pending && s.booted_hint);
  EXPECT_EQ(s.epoch, 1u);
  EXPECT_FALSE(watch.finish(0));
  EXPECT_TRUE(watch.state().pending);
  EXPECT_TRUE(watch.finish(1));
}

TEST_F(RestartWatchTest, SecondOpeningMovesTheFastPollWindow) {
  const Instant t0 = SteadyClock::now();
  watch.open_fast_poll(t0);
  EXPECT_TRUE(watch.fast_polling(t0 + 4s));
  EXPECT_FALSE(watch.fast_polling(t0 + 5s));
  watch.open_fast_poll(t0 + 3s);
  EXPECT_EQ(watch.state().until, t0 + 8s);
  EXPECT_TRUE(watch.fast_polling(t0 + 7s));
  EXPECT_FALSE(watch.fast_polling(t0 + 8s));
}

}  // namespace
}  // namespace tavrin
