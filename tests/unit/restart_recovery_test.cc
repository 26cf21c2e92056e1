// Restart recovery on the keepalive thread against the simulated box: a
// restart noticed by a hello, by a hello of another protocol version, by a
// changed session number, and the pace of the retries while the clone is
// still down.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "device/device.h"
#include "device/locks.h"
#include "device/queries.h"
#include "device/session.h"
#include "link/link.h"
#include "link/restart_recovery.h"
#include "sim/box.h"
#include "sim/pty_box.h"
#include "support/eventually.h"
#include "transport/serial_transport.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

class RestartRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pty = sim::PtyBox::open(box_);
    ASSERT_TRUE(pty) << pty.error().message();
    pty_ = std::move(*pty);
    auto port = SerialTransport::open(pty_->slave_path());
    ASSERT_TRUE(port) << port.error().message();
    device_.emplace(Device::from_transport(*port));
    notices_ = device_->link().session_notices();
    ASSERT_TRUE(device_->handshake());  // the box has answered: a hello now means a restart
    ASSERT_TRUE(device_->send_lock(3, 0, Direction::Both, 0));
    // The lock frame is on its way through the pty when the send returns;
    // a restart must not overtake it.
    ASSERT_TRUE(eventually([&] { return lock_restored(); }));
  }

  bool lock_restored() {
    const auto entries = box_->lock_entries();
    return std::ranges::any_of(entries, [](const auto& e) { return e.cls == 3 && e.scale == 0; });
  }

  std::size_t caps_queries() {
    const auto frames = box_->received();
    return static_cast<std::size_t>(std::ranges::count_if(frames, [](const sim::Frame& f) {
      return f.type == FrameType::Query && !f.payload.empty() && f.payload[0] == sim::kQueryCaps;
    }));
  }

  bool saw(SessionEvent wanted) {
    while (auto n = notices_->pop_until(deadline_after(5s))) {
      if (n->event == wanted) return true;
    }
    return false;
  }

  std::shared_ptr<sim::Box> box_ = std::make_shared<sim::Box>();
  std::unique_ptr<sim::PtyBox> pty_;
  std::optional<Device> device_;
  std::shared_ptr<NoticeQueue> notices_;
};

TEST_F(RestartRecovery, AHelloAfterAnAnswerRestoresTheBoxAndCountsARestart) {
  box_->restart();
  ASSERT_TRUE(eventually([&] { return lock_restored(); }));
  EXPECT_TRUE(eventually([&] { return device_->counters().restarts == 1; }));
  EXPECT_TRUE(saw(SessionEvent::RestartDetected));
  EXPECT_TRUE(saw(SessionEvent::StateRestored));
  EXPECT_FALSE(device_->link().restart_watch().state().pending);
}

TEST_F(RestartRecovery, AHelloOfOurVersionAfterOneOfAnotherRestoresTheBox) {
  box_->set_proto(2);
  box_->send_hello();
  ASSERT_TRUE(eventually([&] { return device_->link().transport_slot().incompatible().has_value(); }));
  box_->set_proto(9);
  box_->restart();
  ASSERT_TRUE(eventually([&] { return lock_restored(); }));
  EXPECT_TRUE(eventually([&] { return device_->counters().restarts == 1; }));
}

TEST_F(RestartRecovery, AChangedSessionNumberAloneRestoresTheBoxWithoutCountingARestart) {
  box_->restart_without_hello();
  EXPECT_FALSE(lock_restored());
  // Noticed at the next tick (500 ms).
  ASSERT_TRUE(eventually([&] { return lock_restored(); }, 3s));
  EXPECT_TRUE(saw(SessionEvent::StateRestored));
  EXPECT_EQ(device_->counters().restarts, 0u);
  EXPECT_EQ(device_->link().restart_watch().state().session, box_->session());
}

TEST_F(RestartRecovery, RetriesEvery50msWhileTheCloneIsDownThenRestores) {
  box_->clear_frames();
  box_->restart(3s);
  ASSERT_TRUE(eventually([&] { return box_->clone_down() && caps_queries() >= 1; }));
  const std::size_t first = caps_queries();
  std::this_thread::sleep_for(1s);
  const std::size_t in_a_second = caps_queries() - first;
  // About 20 at a 50 ms pace plus a round trip; a 500 ms pace would give 2.
  EXPECT_GE(in_a_second, 8u);
  EXPECT_LE(in_a_second, 25u);
  // Nothing is re-sent while the clone is down; then the lock is.
  const auto frames = box_->received();
  EXPECT_EQ(std::ranges::count_if(frames, [](const sim::Frame& f) { return f.type == FrameType::Lock; }), 0);
  EXPECT_TRUE(box_->frames().wait_for_count(FrameType::Lock, 1, 5s));
}

TEST_F(RestartRecovery, TheFastPollWindowReadsTheSessionOnEveryPass) {
  box_->clear_frames();
  device_->link().restart_watch().open_fast_poll();
  // Ticks alone would read it 6 times in 3 s; every pass reads it far more
  // often.
  EXPECT_TRUE(box_->frames().wait_for_count(FrameType::Query, 12, 3s));
}

TEST_F(RestartRecovery, WithNothingHeldTheKeepaliveSendsNothingEvenWhileFastPolling) {
  ASSERT_TRUE(device_->send_lock(3, 0, Direction::Both, 100));
  ASSERT_TRUE(device_->link().desired()->is_empty());
  ASSERT_TRUE(eventually([&] { return !lock_restored(); }));
  box_->clear_frames();
  device_->link().restart_watch().open_fast_poll();
  std::this_thread::sleep_for(700ms);  // past a tick
  EXPECT_TRUE(box_->received().empty());
}

TEST(RestartRetryPace, QuickForFiveSecondsThenSlow) {
  const Instant since = SteadyClock::now();
  EXPECT_EQ(restart::next_retry(since, since + 1s) - (since + 1s), 50ms);
  EXPECT_EQ(restart::next_retry(since, since + 4900ms) - (since + 4900ms), 50ms);
  EXPECT_EQ(restart::next_retry(since, since + 5s) - (since + 5s), 500ms);
  EXPECT_EQ(restart::next_retry(since, since + 60s) - (since + 60s), 500ms);
}

}  // namespace
}  // namespace tavrin
