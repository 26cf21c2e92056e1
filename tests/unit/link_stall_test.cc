// A link on a real pty: a box that stops reading must not hold any caller
// past its timeout, nor the release of the last handle; an idle link must
// not wake its threads; releasing it is quick, also while unplugged.
// (Loose bounds; the exact figures come from bench/idle_bench.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "link/link.h"
#include "sim/box.h"
#include "sim/pty_box.h"
#include "transport/serial_transport.h"
#include "bench/thread_wakeups.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A pty whose master nobody reads: the box has stopped reading.
class StalledPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0) << std::strerror(errno);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    auto port = SerialTransport::open(ptsname(master_));
    ASSERT_TRUE(port) << port.error().message();
    link_.emplace(Link::from_transport(*port));
    fill_output_buffer(ptsname(master_));
  }
  void TearDown() override {
    link_.reset();
    if (master_ >= 0) ::close(master_);
  }

  // Writes to the port until the pty takes no more, also after the
  // kernel has moved what it buffered on toward the master.
  static void fill_output_buffer(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> junk(4096, 0);
    int quiet_rounds = 0;
    while (quiet_rounds < 3) {
      bool took_any = false;
      for (std::size_t chunk : {4096, 256, 16, 1}) {
        while (::write(fd, junk.data(), chunk) > 0) took_any = true;
        ASSERT_EQ(errno, EAGAIN);
      }
      quiet_rounds = took_any ? 0 : quiet_rounds + 1;
      std::this_thread::sleep_for(20ms);
    }
    ::close(fd);
  }

  int master_ = -1;
  std::optional<Link> link_;
};

struct Call {
  std::chrono::milliseconds timeout;
  bool query;
};

TEST_F(StalledPeer, EveryBlockedCallerReturnsWithinItsTimeoutAndFreeIsPrompt) {
  const std::vector<Call> calls = {
      {200ms, true}, {400ms, true}, {700ms, true}, {kWriteTimeout, false}, {kWriteTimeout, false},
  };
  std::vector<std::future<Clock::duration>> running;
  for (const Call& c : calls) {
    running.push_back(std::async(std::launch::async, [this, c] {
      const auto t0 = Clock::now();
      const std::vector<std::uint8_t> payload(kMaxPayload, 0x55);
      const bool ok = c.query ? static_cast<bool>(link_->query_timeout(1, c.timeout))
                              : static_cast<bool>(link_->send(FrameType::Raw, payload));
      EXPECT_FALSE(ok);
      return Clock::now() - t0;
    }));
  }
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_LT(running[i].get(), calls[i].timeout + 100ms) << "call " << i;
  }
  // The stalled write failed the transport: later writes fail at once.
  const auto t0 = Clock::now();
  auto sent = link_->send(FrameType::Led, std::vector<std::uint8_t>{1});
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().is(ErrorKind::Io));
  EXPECT_LT(Clock::now() - t0, 100ms);

  const auto t1 = Clock::now();
  link_.reset();
  EXPECT_LT(Clock::now() - t1, 100ms);
}

TEST_F(StalledPeer, FreeIsPromptWhileAWriteIsStuck) {
  std::atomic<bool> done{false};
  std::thread keeper;
  {
    Link copy = *link_;
    keeper = std::thread([copy, &done]() mutable {
      (void)copy.send(FrameType::Raw, std::vector<std::uint8_t>(kMaxPayload, 1));
      done = true;
    });
  }
  std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(done.load());  // stuck in its write
  const auto t0 = Clock::now();
  link_.reset();  // not the last share: the writer keeps the link alive
  EXPECT_LT(Clock::now() - t0, 100ms);
  keeper.join();  // its write gives up by its deadline and drops the last share
  EXPECT_TRUE(done.load());
}

// A session on a simulated box's pty.
class IdleLink : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pty = sim::PtyBox::open(std::make_shared<sim::Box>());
    ASSERT_TRUE(pty) << pty.error().message();
    pty_ = std::move(*pty);
    auto port = SerialTransport::open(pty_->slave_path());
    ASSERT_TRUE(port) << port.error().message();
    link_.emplace(Link::from_transport(*port));
  }

  std::uint64_t wakeups_over(std::chrono::milliseconds window) {
    const auto before = bench::link_thread_wakeups();
    std::this_thread::sleep_for(window);
    return bench::link_thread_wakeups() - before;
  }

  std::unique_ptr<sim::PtyBox> pty_;
  std::optional<Link> link_;
};

TEST_F(IdleLink, ThreadsSleepWhileNothingIsHeldAndTickWhileALockIs) {
  ASSERT_TRUE(link_->query_timeout(0, 1s));
  std::this_thread::sleep_for(100ms);
  // Polling slices would give about 60 wakeups in a second.
  EXPECT_LE(wakeups_over(1s), 3u);
  {
    const auto guard = link_->reassert_guard();
    (void)link_->desired()->apply_lock(TargetKey::of(Axis::X), Direction::Both, 0);
  }
  std::this_thread::sleep_for(100ms);
  const auto ticking = wakeups_over(1500ms);
  EXPECT_GE(ticking, 2u);  // the keepalive's cadence
  // Each tick reads the box's session number: the keepalive wakes for the
  // tick and for the reply, the reader for the reply frame.
  EXPECT_LE(ticking, 14u);
}

TEST_F(IdleLink, ReleaseIsQuickAlsoWhileUnplugged) {
  std::this_thread::sleep_for(50ms);
  auto t0 = Clock::now();
  link_.reset();
  EXPECT_LT(Clock::now() - t0, 100ms);

  auto port = SerialTransport::open(pty_->slave_path());
  ASSERT_TRUE(port);
  link_.emplace(Link::from_transport(*port));
  pty_->unplug();
  std::this_thread::sleep_for(250ms);  // the reader is in its read-failure backoff
  t0 = Clock::now();
  link_.reset();
  EXPECT_LT(Clock::now() - t0, 100ms);
}

}  // namespace
}  // namespace tavrin
