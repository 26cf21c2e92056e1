// The reconnect and the reapply against the simulated box on a pty: an
// unplugged box found again under another name, commands during the
// outage, a forced reconnect on a box that never went away, the re-send
// order, and candidates that are not our box.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <chrono>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "capi/error.h"
#include "device/device.h"
#include "device/inject.h"
#include "device/locks.h"
#include "device/queries.h"
#include "device/settings.h"
#include "link/reconnect.h"
#include "types/clip_command.h"
#include "types/rewrite.h"
#include "types/transform.h"
#include "link/link.h"
#include "protocol/lock_payload.h"
#include "sim/box.h"
#include "sim/pty_box.h"
#include "support/eventually.h"
#include "transport/serial_transport.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

constexpr char kSerial[] = "SIM0001";

// One simulated box plugged in on a pty; plug() again serves the same box
// under a new device name, as a re-enumerated USB bridge would.
class Reconnect : public ::testing::Test {
 protected:
  void SetUp() override {
    plug();
    auto port = SerialTransport::open(pty_->slave_path());
    ASSERT_TRUE(port) << port.error().message();
    device_.emplace(Device::from_transport(*port));
    link().set_identity(BoxIdentity{kSerial, box_->config().mac});
    link().set_port_access(PortAccess{
        [this] {
          std::lock_guard lock(mu_);
          ++scans_;
          std::vector<PortInfo> ports = extra_ports_;
          if (pty_ && !pty_->unplugged()) ports.push_back({pty_->slave_path(), kSerial, 0x1A86, 0x55D3});
          return ports;
        },
        [this](const std::string& path) -> Result<TransportPtr> {
          {
            std::lock_guard lock(mu_);
            ++opens_[path];
          }
          // Like a port held exclusively for the session: busy while the
          // transport opened on it before is still alive.
          if (auto before = last_opened_.lock(); before && path == last_path_) {
            return Error::io("Device or resource busy (os error 16)");
          }
          auto t = SerialTransport::open(path);
          if (!t) return std::move(t).error();
          last_opened_ = *t;
          last_path_ = path;
          {
            std::lock_guard lock(mu_);
            opened_[path] = *t;
          }
          return TransportPtr(std::move(*t));
        }});
    // As the handshake of an open does: the session the box is on.
    link().restart_watch().note_session(box_->session());
    last_opened_ = link().transport_slot().current();
    last_path_ = pty_->slave_path();
    notices_ = link().session_notices();
  }

  void plug() {
    auto pty = sim::PtyBox::open(box_);
    ASSERT_TRUE(pty) << pty.error().message();
    std::lock_guard lock(mu_);
    old_ptys_.push_back(std::move(pty_));
    pty_ = std::move(*pty);
  }

  const Link& link() const { return device_->link(); }
  sim::Box& box() { return *box_; }

  std::vector<SessionEvent> notices_until(SessionEvent last) {
    std::vector<SessionEvent> seen;
    while (true) {
      auto n = notices_->pop_until(deadline_after(5s));
      if (!n) return seen;
      seen.push_back(n->event);
      if (n->event == last) return seen;
    }
  }

  std::shared_ptr<sim::Box> box_ = std::make_shared<sim::Box>();
  std::mutex mu_;
  std::unique_ptr<sim::PtyBox> pty_;
  std::vector<std::unique_ptr<sim::PtyBox>> old_ptys_;
  std::vector<PortInfo> extra_ports_;
  std::map<std::string, int> opens_;
  std::map<std::string, std::weak_ptr<Transport>> opened_;
  std::atomic<int> scans_{0};
  std::weak_ptr<Transport> last_opened_;
  std::string last_path_;
  std::optional<Device> device_;
  std::shared_ptr<NoticeQueue> notices_;
};

bool holds_lock(const sim::Box& box, std::uint8_t cls, std::uint16_t id, std::int16_t scale) {
  const auto entries = box.lock_entries();
  return std::ranges::any_of(entries, [&](const auto& e) {
    return e.cls == cls && e.id == id && e.scale == scale;
  });
}

TEST_F(Reconnect, UnpluggedBoxComesBackUnderAnotherNameWithItsStateAndTheOutagesCommands) {
  ASSERT_TRUE(device_->send_lock(3, 0, Direction::Both, 0));  // axis X blocked
  pty_->unplug();
  // Commands during the outage fail fast with the reconnecting message...
  Status during;
  ASSERT_TRUE(eventually([&] {
    during = device_->send_lock(3, 1, Direction::Both, 50);
    return !during && during.error().message() ==
                          "io error: transport disconnected (reconnecting)";
  }));
  EXPECT_EQ(capi::status_of(during), TAVRIN_ERR_IO);
  // ... and an injection stays recorded even though it did not go out.
  EXPECT_FALSE(device_->inject(Usage::button(1), Action::Press));
  EXPECT_EQ(link().desired()->held().size(), 1u);

  box().restart_without_hello();  // forgets its locks, as a box without power would
  box().clear_frames();
  plug();  // a new device name
  ASSERT_TRUE(eventually([&] { return link().counters().reconnects == 1; }));
  ASSERT_TRUE(eventually([&] { return holds_lock(box(), 3, 0, 0); }));
  EXPECT_TRUE(box().held_usages().size() == 1u);
  // Its new session number tells that it restarted: the state is restored
  // by the restart recovery, and said so once.
  EXPECT_EQ(notices_until(SessionEvent::StateRestored),
            (std::vector{SessionEvent::Disconnected, SessionEvent::Reconnected,
                         SessionEvent::RestartDetected, SessionEvent::StateRestored}));
  EXPECT_TRUE(device_->query_stats());
}

TEST_F(Reconnect, ABoxThatKeptItsStateGetsTheReleasesItMissed) {
  ASSERT_TRUE(device_->inject(Usage::button(1), Action::Press));
  ASSERT_TRUE(eventually([&] { return box().held_usages().size() == 1u; }));
  pty_->unplug();
  ASSERT_TRUE(eventually([&] { return !device_->inject(Usage::button(1), Action::SoftRelease); }));
  plug();  // the box kept power: it still holds the press
  // The reapply sends the release; the record forgets it once the whole
  // reapply has gone out, before the session says its state is restored.
  const std::vector<SessionEvent> seen = notices_until(SessionEvent::StateRestored);
  ASSERT_FALSE(seen.empty());
  ASSERT_EQ(seen.back(), SessionEvent::StateRestored);
  EXPECT_EQ(link().counters().reconnects, 1u);
  // Sent once: the next reapply has no release to repeat.
  EXPECT_TRUE(link().desired()->released().empty());
  EXPECT_TRUE(eventually([&] { return box().held_usages().empty(); }));
}

TEST_F(Reconnect, ABoxThatKeptItsStateLosesWhatTheRecordNoLongerHolds) {
  ASSERT_TRUE(device_->send_lock(3, 0, Direction::Both, 0));
  ASSERT_TRUE(device_->send_lock(3, 1, Direction::Both, 0));
  ASSERT_TRUE(device_->send_lock(3, 1, Direction::Both, 100));
  // What the box holds because removals were lost with the old port: the
  // unlock of Y and a catch entry the record no longer has.
  ASSERT_TRUE(link().send(FrameType::Lock, lock_payload(TargetKey{3, 1}, Direction::Both, 0)));
  ASSERT_TRUE(link().send(FrameType::CatchEntry, Bytes{1, 4, 0, 0, 1, 0}));
  ASSERT_TRUE(eventually([&] { return holds_lock(box(), 3, 1, 0) && !box().catch_entries().empty(); }));
  pty_->unplug();
  plug();  // the box kept power
  ASSERT_TRUE(eventually([&] { return link().counters().reconnects == 1; }));
  EXPECT_TRUE(eventually([&] { return !holds_lock(box(), 3, 1, 0); }));
  EXPECT_TRUE(holds_lock(box(), 3, 0, 0));
  EXPECT_TRUE(box().catch_entries().empty());
}

TEST_F(Reconnect, ForcedOnABoxThatNeverWentAwayFindsItOnTheSamePath) {
  ASSERT_TRUE(device_->send_lock(3, 0, Direction::Both, 0));
  box().clear_frames();
  const Status r = device_->reconnect();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(link().counters().reconnects, 1u);
  EXPECT_EQ(last_path_, pty_->slave_path());
  EXPECT_TRUE(box().frames().wait_for_count(FrameType::Lock, 1, 2s));
  EXPECT_TRUE(device_->query_stats());
}

TEST_F(Reconnect, ForcedTakesOverTheClipConfigurationTheBoxReports) {
  // Sent past the clip handle, so the host's clip record does not know.
  ASSERT_TRUE(link().send(FrameType::ClipSetting, Bytes{1, 1}));  // loop on
  ASSERT_TRUE(eventually([&] { return box().clip().settings()[1] == 1; }));
  const std::uint64_t generation = link().desired()->clip_generation();
  ASSERT_EQ(link().desired()->clip_settings()[1], 0);

  const Status r = device_->reconnect();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(link().desired()->clip_settings()[1], 1);
  EXPECT_EQ(link().desired()->clip_generation(), generation + 1);
}

TEST_F(Reconnect, ABoxThatBootedDuringTheProbesIsLeftToTheRestartRecovery) {
  ASSERT_TRUE(device_->send_lock(3, 0, Direction::Both, 0));
  {
    // Held by the record only: the reconnect's own reapply never sends the
    // clip configuration, the restart recovery does.
    const auto guard = link().reassert_guard();
    link().desired()->clip_note_setting(ClipSetting::Loop, 1);
  }
  box().hello_before_next_answer(sim::kQueryVersion);
  box().clear_frames();
  const Status r = device_->reconnect();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(link().counters().reconnects, 1u);
  ASSERT_TRUE(eventually([&] { return link().counters().restarts == 1; }));
  EXPECT_TRUE(box().frames().wait_for_count(FrameType::ClipSetting, 1, 2s));
  EXPECT_EQ(box().clip().settings()[1], 1);
  EXPECT_TRUE(holds_lock(box(), 3, 0, 0));
  // A box that booted is not asked for the clip it kept: it kept none.
  const auto frames = box().received();
  EXPECT_FALSE(std::ranges::any_of(frames, [](const sim::Frame& f) {
    return f.type == FrameType::Query && f.seq == 0x80 && f.payload == Bytes{sim::kQueryClipStatus};
  }));
  EXPECT_FALSE(link().restart_watch().state().pending);
}

TEST_F(Reconnect, WithNoBoxPluggedInAForcedAttemptFailsWithNotFound) {
  const auto reconnecting = [&] {
    const Status sent = link().send(FrameType::Led, Bytes{1});
    return !sent && sent.error().message() == "io error: transport disconnected (reconnecting)";
  };
  pty_->unplug();
  ASSERT_TRUE(eventually(reconnecting));
  const Status r = device_->reconnect();
  ASSERT_FALSE(r);
  EXPECT_EQ(capi::status_of(r), TAVRIN_ERR_NOT_FOUND);
  EXPECT_EQ(r.error().message(), "no tavrin device found");
  EXPECT_TRUE(reconnecting());
  // The reader keeps trying on its own.
  plug();
  EXPECT_TRUE(eventually([&] { return link().counters().reconnects == 1; }, 10s));
}

TEST_F(Reconnect, AForeignBoxWithOurMacAndAnotherProtocolIsRejected) {
  pty_->unplug();
  box().set_proto(8);
  plug();
  // Let the reader's own attempts fail as well; then one attempt by hand.
  ASSERT_TRUE(eventually([&] { return !link().send(FrameType::Led, Bytes{1}); }));
  const Status r = device_->reconnect();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "unsupported protocol version 8 (expected 9)");
  box().set_proto(9);
  EXPECT_TRUE(eventually([&] { return link().counters().reconnects >= 1; }, 10s));
}

// A pty that nobody answers on: a port whose box never replies.
struct SilentPort {
  SilentPort() : master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) path = ::ptsname(master);
  }
  ~SilentPort() {
    if (master >= 0) ::close(master);
  }
  // Something (a probe's query) was written to the port.
  bool written_to() const {
    pollfd p{master, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }
  int master;
  std::string path;
};

TEST_F(Reconnect, ClosingTheSessionEndsAProbeAtOnce) {
  SilentPort silent;
  ASSERT_FALSE(silent.path.empty());
  {
    std::lock_guard lock(mu_);
    extra_ports_.push_back({silent.path, kSerial, 0x1A86, 0x55D3});
  }
  pty_->unplug();
  // The reader's reconnect is probing the silent port, which would hold it
  // for 1.2 s.
  ASSERT_TRUE(eventually([&] { return silent.written_to(); }));
  const auto t0 = std::chrono::steady_clock::now();
  device_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 800ms);
}

TEST_F(Reconnect, CandidatesAreThePortsWithTheIdentitysSerialElseAll) {
  const std::vector<PortInfo> scanned{{"/dev/a", "OTHER", 0x1A86, 0x55D3},
                                      {"/dev/b", kSerial, 0x1A86, 0x55D3},
                                      {"/dev/c", std::nullopt, 0x1A86, 0x55D3}};
  BoxIdentity id{kSerial, {}};
  EXPECT_EQ(reconnect_candidates(scanned, id), (std::vector{scanned[1]}));
  id.serial = "GONE";
  EXPECT_EQ(reconnect_candidates(scanned, id), scanned);
  id.serial = std::nullopt;
  EXPECT_EQ(reconnect_candidates(scanned, id), (std::vector{scanned[2]}));
  EXPECT_EQ(reconnect_candidates(scanned, std::nullopt), scanned);
}

TEST_F(Reconnect, ReapplySendsOverridesLocksRewritesTransformsInOrderAndKeepsTheRecord) {
  {
    const auto guard = link().reassert_guard();
    auto state = link().desired();
    (void)state->apply_lock(TargetKey{3, 0}, Direction::Both, 0);
    state->apply(Usage::button(2), Action::Press);
    (void)state->add_transform(StoredTransform{TransformOp::Remap, TargetKey{3, 0}, TargetKey{3, 1}});
    StoredRewrite rule;
    rule.cls = RewriteClass::HidIn;
    rule.id = 1;
    rule.direction = Direction::Positive;
    rule.match = {1};
    rule.mask = {0xFF};
    (void)state->apply_rewrite(rule);
  }
  box().clear_frames();
  ASSERT_TRUE(device_->reapply());
  ASSERT_TRUE(box().frames().wait_for_count(FrameType::Transform, 1, 2s));
  std::vector<FrameType> order;
  for (const auto& f : box().received()) {
    if (f.type != FrameType::Query) order.push_back(f.type);
  }
  EXPECT_EQ(order, (std::vector{FrameType::Inject, FrameType::Lock, FrameType::Rewrite,
                                FrameType::Transform}));
  EXPECT_EQ(link().desired()->held_locks().size(), 1u);
  EXPECT_EQ(link().desired()->rewrites().size(), 1u);
}

TEST_F(Reconnect, AnotherDevicesPortIsProbedOncePerAppearanceAndLetGo) {
  // Another device on the same bridge chip; our box is away, so no port
  // carries its serial and every port with the chip's ids is a candidate.
  SilentPort other;
  ASSERT_FALSE(other.path.empty());
  const PortInfo foreign{other.path, "OTHER", 0x1A86, 0x55D3};
  {
    std::lock_guard lock(mu_);
    extra_ports_.push_back(foreign);
  }
  const auto opens = [&] {
    std::lock_guard lock(mu_);
    return opens_[other.path];
  };
  const auto held = [&] {
    std::lock_guard lock(mu_);
    return !opened_[other.path].expired();
  };
  pty_->unplug();
  ASSERT_TRUE(eventually([&] { return opens() == 1; }));
  // Let go once its probe gave up, while the reconnect goes on.
  EXPECT_TRUE(eventually([&] { return !held(); }, 3s));
  const int after_probe = scans_;
  ASSERT_TRUE(eventually([&] { return scans_ >= after_probe + 3; }, 15s));
  EXPECT_EQ(opens(), 1);

  // It goes away and comes back: a new appearance, probed once more.
  {
    std::lock_guard lock(mu_);
    extra_ports_.clear();
  }
  const int gone_at = scans_;
  ASSERT_TRUE(eventually([&] { return scans_ > gone_at; }, 5s));
  {
    std::lock_guard lock(mu_);
    extra_ports_.push_back(foreign);
  }
  EXPECT_TRUE(eventually([&] { return opens() == 2; }, 5s));
  EXPECT_TRUE(eventually([&] { return !held(); }, 3s));

  plug();
  EXPECT_TRUE(eventually([&] { return link().counters().reconnects == 1; }, 10s));
  EXPECT_EQ(opens(), 2);
}

TEST(ProbedPorts, APortIsForeignOnlyAgainstAnIdentityWithAnotherSerial) {
  const PortInfo ours{"/dev/a", kSerial, 0x1A86, 0x55D3};
  const PortInfo bare{"/dev/b", std::nullopt, 0x1A86, 0x55D3};
  EXPECT_FALSE(foreign_port(ours, std::string(kSerial)));
  EXPECT_TRUE(foreign_port(ours, std::string("OTHER")));
  EXPECT_TRUE(foreign_port(bare, std::string(kSerial)));
  EXPECT_FALSE(foreign_port(bare, std::nullopt));
  EXPECT_FALSE(foreign_port(ours, std::nullopt));

  ProbedPorts probed;
  probed.note_probed(ours);
  probed.forget_gone({ours, bare});
  EXPECT_TRUE(probed.probed(ours));
  // The same path with another serial is another device.
  EXPECT_FALSE(probed.probed(PortInfo{"/dev/a", "OTHER", 0x1A86, 0x55D3}));
  probed.forget_gone({bare});
  EXPECT_FALSE(probed.probed(ours));
}

}  // namespace
}  // namespace tavrin
