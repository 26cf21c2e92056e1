// The link over the real serial transport on a pty, with the simulated box
// at the far end: correlation, hellos, counters, routing, faults on the
// wire and unplugging. Faults a pty cannot show (a failing write on a live
// line) run over the simulator's in-process transport.
#include <algorithm>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "capi/error.h"
#include "link/link.h"
#include "protocol/frame_codec.h"
#include "sim/box.h"
#include "sim/memory_transport.h"
#include "sim/pty_box.h"
#include "support/eventually.h"
#include "transport/disconnected.h"
#include "transport/serial_transport.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

constexpr std::uint8_t kHealth = sim::kQueryHealth;
constexpr std::uint8_t kCaps = sim::kQueryCaps;
const Bytes kLedOn{1};

std::uint8_t type_byte(FrameType type) { return static_cast<std::uint8_t>(type); }

// A transport that counts the reads it passes on, to tell a reader that
// backs off from one that spins.
class CountingTransport final : public Transport {
 public:
  explicit CountingTransport(TransportPtr inner) : inner_(std::move(inner)) {}
  std::string describe() const override { return inner_->describe(); }
  Status write_all(std::span<const std::uint8_t> bytes) override { return inner_->write_all(bytes); }
  Result<std::size_t> read(std::span<std::uint8_t> buf) override {
    ++reads_;
    return inner_->read(buf);
  }
  void interrupt_read() override { inner_->interrupt_read(); }
  int reads() const { return reads_; }

 private:
  TransportPtr inner_;
  std::atomic<int> reads_{0};
};

// A simulated box on a pty and the serial transport the host opened on it.
struct PtyPort {
  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  std::unique_ptr<sim::PtyBox> pty;
  std::shared_ptr<SerialTransport> serial;

  PtyPort() {
    auto opened = sim::PtyBox::open(box);
    if (!opened) throw std::runtime_error(opened.error().message());
    pty = std::move(opened).value();
    auto port = SerialTransport::open(pty->slave_path());
    if (!port) throw std::runtime_error(port.error().message());
    serial = std::move(port).value();
  }
};

class LinkSim : public ::testing::Test {
 protected:
  void start(TransportPtr transport) { link.emplace(Link::from_transport(std::move(transport))); }
  void SetUp() override { start(port.serial); }

  sim::Box& box() { return *port.box; }
  std::vector<sim::Frame> queries() const { return port.box->frames().of_type(FrameType::Query); }

  PtyPort port;
  std::optional<Link> link;  // last: it goes first
};

TEST_F(LinkSim, QueriesAndLogsTravelThroughTheSerialPort) {
  const sim::BoxConfig config = box().config();
  auto version = link->query_timeout(sim::kQueryVersion, 2s);
  auto stats = link->query_timeout(sim::kQueryStats, 2s);
  auto indexed = link->query_indexed(8, 4);  // an id the box knows nothing about
  auto option = link->query_option(sim::kOptionBearing);
  ASSERT_TRUE(version && stats && indexed && option);
  EXPECT_EQ(*version, sim::version_reply(config));
  EXPECT_EQ(*stats, sim::stats_reply(config));
  EXPECT_EQ(*indexed, Bytes{8});
  EXPECT_EQ(*option, sim::option_reply(config, sim::kOptionBearing));

  const auto sent = queries();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2].payload, (Bytes{8, 4}));
  EXPECT_EQ(sent[3].payload, (Bytes{sim::kQueryOption, sim::kOptionBearing}));
  for (const auto& q : sent) EXPECT_NE(q.seq, 0);

  box().send_log(1, "q");
  auto line = link->log_queue()->pop_for(5s);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->text, "q");
  const auto c = link->counters();
  EXPECT_EQ(c.frames_sent, 4u);
  EXPECT_EQ(c.frames_received, 5u);
  EXPECT_EQ(c.checksum_errors, 0u);
  EXPECT_EQ(link->pending_count(), 0u);
}

TEST_F(LinkSim, ConcurrentQueriesGetTheirOwnRepliesInReverseOrder) {
  box().hold_replies(2);  // both held, then sent newest first
  auto health = std::async(std::launch::async, [&] { return link->query_timeout(kHealth, 5s); });
  auto caps = std::async(std::launch::async, [&] { return link->query_timeout(kCaps, 5s); });
  auto rh = health.get();
  auto rc = caps.get();
  ASSERT_TRUE(rh) << rh.error().message();
  ASSERT_TRUE(rc) << rc.error().message();
  EXPECT_EQ(*rh, sim::health_reply(box().config()));
  EXPECT_EQ(*rc, sim::caps_reply(box().config()));
  const auto sent = queries();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].seq, sent[1].seq);
}

TEST_F(LinkSim, LateReplyIsDroppedAndNotTakenByAQueryReusingItsSeq) {
  box().delay_replies(300ms);
  auto late = link->query_timeout(kHealth, 50ms);
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().is(ErrorKind::Timeout));
  const std::uint8_t old_seq = queries().at(0).seq;
  // 255 commands bring the shared counter round to the same byte again.
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(link->send(FrameType::Led, kLedOn));
  // This reply comes well after the late one, which arrives while this
  // query waits on the same sequence byte.
  box().delay_replies(700ms);
  auto r = link->query_timeout(kCaps, 5s);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, sim::caps_reply(box().config()));
  EXPECT_EQ(queries().at(1).seq, old_seq);
  EXPECT_EQ(link->counters().frames_received, 2u);  // the late reply did come
  EXPECT_EQ(link->pending_count(), 0u);
}

TEST_F(LinkSim, HelloNeverCompletesAQueryAndFlagsARestartOnlyAfterAnAnswer) {
  box().set_silent(true);
  auto version = std::async(std::launch::async,
                            [&] { return link->query_timeout(sim::kQueryVersion, 400ms); });
  ASSERT_TRUE(box().frames().wait_for_count(FrameType::Query, 1, 5s));
  box().send_hello();  // a version reply too, but with sequence byte 0
  auto r = version.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrorKind::Timeout));
  EXPECT_EQ(link->counters().frames_received, 1u);
  EXPECT_FALSE(link->restart_watch().state().pending);  // a session's normal start

  box().set_silent(false);
  ASSERT_TRUE(link->query_timeout(kHealth, 2s));
  EXPECT_EQ(link->restart_watch().epoch(), 0u);
  box().restart();  // says hello again, after the box had answered
  EXPECT_TRUE(eventually([&] { return link->restart_watch().epoch() == 1; }));
}

TEST_F(LinkSim, HelloWithAnotherProtocolFailsCommandsUntilHelloWithOurs) {
  box().set_proto(7);
  box().send_hello();
  ASSERT_TRUE(eventually([&] { return link->transport_slot().incompatible().has_value(); }));
  auto sent = link->send(FrameType::Led, kLedOn);
  ASSERT_FALSE(sent);
  EXPECT_EQ(capi::status_of(sent), TAVRIN_ERR_PROTOCOL_VERSION);
  EXPECT_EQ(capi::last_error().message, "unsupported protocol version 7 (expected 9)");
  EXPECT_EQ(capi::last_error().proto, 7);
  auto queried = link->query_timeout(kHealth, 2s);
  ASSERT_FALSE(queried);
  EXPECT_TRUE(queried.error().is(ErrorKind::ProtocolVersion));
  EXPECT_EQ(link->pending_count(), 0u);
  EXPECT_EQ(link->counters().frames_sent, 0u);

  box().set_proto(9);
  box().send_hello();
  ASSERT_TRUE(eventually([&] { return !link->transport_slot().incompatible().has_value(); }));
  EXPECT_TRUE(link->send(FrameType::Led, kLedOn));
  EXPECT_TRUE(link->query_timeout(kHealth, 2s));
  EXPECT_TRUE(box().frames().wait_for_count(FrameType::Led, 1, 5s));
  // Nothing got through while blocked. (The hello of our version after one
  // of another starts a restart recovery, whose own queries are not
  // counted here.)
  const auto frames = box().received();
  EXPECT_EQ(std::ranges::count_if(frames, [](const sim::Frame& f) {
              return f.type == FrameType::Led;
            }), 1);
  EXPECT_EQ(std::ranges::count_if(frames, [](const sim::Frame& f) {
              return f.type == FrameType::Query && f.payload[0] == kHealth;
            }), 1);
}

TEST_F(LinkSim, ChecksumErrorsCountAndRestartFromZeroOnTheSwappedTransport) {
  box().corrupt_next(1);
  box().send_log(1, "x");
  box().send_log(1, "y");
  auto line = link->log_queue()->pop_for(5s);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->text, "y");
  // The reader stores the count once it has fed the whole read.
  EXPECT_TRUE(eventually([&] { return link->counters().checksum_errors == 1; }));
  EXPECT_EQ(link->counters().frames_received, 1u);

  PtyPort other;
  link->transport_slot().swap(other.serial);
  // The new port has sent nothing yet; the old port's errors are not its.
  ASSERT_TRUE(eventually([&] { return link->counters().checksum_errors == 0; }));
  other.box->corrupt_next(2);
  for (const char* text : {"a", "b", "c"}) other.box->send_log(1, text);
  line = link->log_queue()->pop_for(5s);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->text, "c");
  // 2, not 3: the old port's error is not carried over.
  EXPECT_TRUE(eventually([&] { return link->counters().checksum_errors == 2; }));
  ASSERT_TRUE(link->send(FrameType::Led, kLedOn));
  EXPECT_TRUE(other.box->frames().wait_for_count(FrameType::Led, 1, 5s));
  link.reset();  // before `other` goes
}

struct LogCase {
  std::uint8_t level_byte;
  std::string text;
  std::uint8_t level;
};

TEST_F(LinkSim, LogFramesFromTheBoxBecomeLogLinesInOrder) {
  const std::vector<LogCase> cases = {
      {7, "hi", 2},                 // a level above 4 reads as 2
      {0, "boot", 0},
      {4, "caf\xC3\xA9", 4},        // UTF-8 passes through
      {3, std::string(511, 'z'), 3},  // the longest line a frame holds
  };
  for (const auto& c : cases) box().send_log(c.level_byte, c.text);
  for (const auto& c : cases) {
    auto line = link->log_queue()->pop_for(5s);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->level, c.level);
    EXPECT_EQ(line->text, c.text);
  }
}

struct TransferCase {
  std::string name;
  std::function<void(sim::Box&)> prepare;
  std::uint8_t status;
  Bytes data;
};

TEST_F(LinkSim, TransferRepliesGiveStatusAndData) {
  // A GET_DESCRIPTOR-like IN request for 18 bytes.
  const std::array<std::uint8_t, 8> setup{0x80, 6, 0, 1, 0, 0, 18, 0};
  const std::vector<TransferCase> cases = {
      {"box fills wLength", [](sim::Box&) {}, 0, Bytes(18, 0)},
      {"status and data", [](sim::Box& b) { b.set_transfer_reply(5, Bytes{1, 2, 3}); }, 5,
       Bytes{1, 2, 3}},
      {"selector only", [](sim::Box& b) { b.set_silent(true); }, 252, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    box().clear_faults();
    c.prepare(box());
    std::optional<TransferResult> got;
    std::string failure;
    std::thread waiter([&] {
      auto r = link->transfer(2, setup, kLedOn, 3s);
      if (r) {
        got = std::move(*r);
      } else {
        failure = r.error().message();
      }
    });
    const bool arrived = box().frames().wait_for_count(FrameType::Transfer, i + 1, 5s);
    if (arrived) {
      const sim::Frame request = box().frames().of_type(FrameType::Transfer).at(i);
      EXPECT_EQ(request.payload, (Bytes{2, 0x80, 6, 0, 1, 0, 0, 18, 0, 1}));
      EXPECT_NE(request.seq, 0);
      // A silent box answers only through this too-short reply.
      if (c.status == 252) {
        box().send_frame(type_byte(FrameType::TransferReply), request.seq, Bytes{2});
      }
    }
    waiter.join();
    ASSERT_TRUE(arrived);
    ASSERT_TRUE(got.has_value()) << failure;
    EXPECT_EQ(got->status, c.status);
    EXPECT_EQ(got->data, c.data);
  }
  EXPECT_EQ(link->pending_count(), 0u);
}

TEST_F(LinkSim, SilentBoxLetsEveryKindOfQueryTimeOutCleanly) {
  box().set_silent(true);
  const auto timed = [&](auto call, std::chrono::milliseconds timeout) {
    return std::async(std::launch::async, [=, this] {
      const auto t0 = SteadyClock::now();
      auto r = call(*link);
      const auto took = SteadyClock::now() - t0;
      EXPECT_FALSE(r);
      if (!r) {
        EXPECT_TRUE(r.error().is(ErrorKind::Timeout)) << r.error().message();
      }
      EXPECT_GE(took, timeout);
      EXPECT_LT(took, timeout + 2s);
    });
  };
  const std::array<std::uint8_t, 8> setup{};
  auto a = timed([](const Link& l) { return l.query_timeout(kHealth, 100ms); }, 100ms);
  auto b = timed([](const Link& l) { return l.query_indexed(13, 1); }, kQueryTimeout);
  auto c = timed([](const Link& l) { return l.query_option(sim::kOptionRender); }, kQueryTimeout);
  auto d = timed([&](const Link& l) { return l.transfer(1, setup, {}, 150ms); }, 150ms);
  a.get();
  b.get();
  c.get();
  d.get();
  EXPECT_EQ(link->pending_count(), 0u);
  box().set_silent(false);
  EXPECT_TRUE(link->query_timeout(kHealth, 2s));
}

struct WireFaultCase {
  std::string name;
  std::function<void(sim::Box&)> fault;
  // False where a fault may eat replies: then each query must still end by
  // its timeout, with its own reply or Timeout.
  bool every_query_answered;
};

TEST_F(LinkSim, NoiseSplitFramesAndFloodsNeverWedgeAQuery) {
  const std::vector<WireFaultCase> cases = {
      {"one byte per write", [](sim::Box& b) { b.split_writes(1); }, true},
      {"noise without start bytes", [](sim::Box& b) { b.set_noise({0x00, 0xFF, 0x5A, 0x13}); },
       true},
      // A false start whose length is out of range: the decoder hunts again.
      {"false start, bad length",
       [](sim::Box& b) { b.set_noise({kFrameStart, 6, 1, 0xFF, 0xFF}); }, true},
      // A false start that swallows the real reply's header.
      {"false start eating the reply", [](sim::Box& b) { b.set_noise({kFrameStart, 6}); }, false},
      {"corrupt replies", [](sim::Box& b) { b.corrupt_next(3); }, false},
  };
  constexpr auto kTimeout = 150ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fault(box());
    for (int i = 0; i < 6; ++i) {
      const auto t0 = SteadyClock::now();
      auto r = link->query_timeout(kCaps, kTimeout);
      EXPECT_LT(SteadyClock::now() - t0, kTimeout + 1s);
      if (r) {
        EXPECT_EQ(*r, sim::caps_reply(box().config()));
      } else {
        EXPECT_FALSE(c.every_query_answered) << r.error().message();
        EXPECT_TRUE(r.error().is(ErrorKind::Timeout)) << r.error().message();
      }
    }
    EXPECT_EQ(link->pending_count(), 0u);
    box().clear_faults();
    // A junk frame may still be waiting for bytes; a full-size log line
    // completes it, after which replies get through again.
    box().send_log(2, std::string(511, 'x'));
    bool answered = false;
    for (int i = 0; i < 10 && !answered; ++i) answered = link->query_timeout(kCaps, kTimeout).ok();
    EXPECT_TRUE(answered);
  }
}

TEST_F(LinkSim, QueriesAreAnsweredThroughAFloodOfLogLines) {
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    // Paced so the pty never fills: a full pty makes the box drop bytes.
    while (flooding) {
      box().send_log(2, std::string(100, 'f'));
      std::this_thread::sleep_for(200us);
    }
  });
  const Bytes expected = sim::health_reply(box().config());
  // The queries start once the lines are reaching the link.
  const bool flowing = eventually([&] { return link->log_queue()->size() > 0; });
  int answered = 0;
  for (int i = 0; i < 200 && flowing; ++i) {
    auto r = link->query_timeout(kHealth, 2s);
    if (r && *r == expected) ++answered;
  }
  flooding = false;
  flood.join();
  ASSERT_TRUE(flowing);
  EXPECT_EQ(answered, 200);
  EXPECT_EQ(link->counters().checksum_errors, 0u);
}

TEST_F(LinkSim, UnplugMakesTheReaderBackOffAndTheLastReleaseReturnPromptly) {
  auto counting = std::make_shared<CountingTransport>(port.serial);
  start(counting);
  box().set_silent(true);
  auto waiting = std::async(std::launch::async, [&] { return link->query_timeout(kHealth, 500ms); });
  ASSERT_TRUE(box().frames().wait_for_count(FrameType::Query, 1, 5s));
  port.pty->unplug();
  const int reads_at_unplug = counting->reads();

  auto sent = link->send(FrameType::Led, kLedOn);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().is(ErrorKind::Io));
  auto queried = link->query_timeout(kCaps, 2s);  // its write fails: no entry stays
  ASSERT_FALSE(queried);
  EXPECT_TRUE(queried.error().is(ErrorKind::Io));
  auto r = waiting.get();  // written before the unplug: it times out
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrorKind::Timeout));
  EXPECT_EQ(link->pending_count(), 0u);
  EXPECT_EQ(link->counters().frames_sent, 1u);

  std::this_thread::sleep_for(450ms);
  // Pauses of 100, 200, 400 ms: a handful of reads, where a reader taking
  // the hang-up for an idle line would read hundreds of times.
  EXPECT_LE(counting->reads() - reads_at_unplug, 10);
  const auto t0 = SteadyClock::now();
  link.reset();
  EXPECT_LT(SteadyClock::now() - t0, 1s);
}

// ---- over the in-process transport: write failures on a live line ----

class LinkSimMemory : public ::testing::Test {
 protected:
  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  std::shared_ptr<sim::MemoryTransport> transport = sim::make_memory_transport(box);
  std::optional<Link> link{Link::from_transport(transport)};
};

TEST_F(LinkSimMemory, WriteFailureCancelsThePendingEntryAndIsNotCounted) {
  ASSERT_TRUE(link->query_timeout(kHealth, 2s));
  transport->fail_next_writes(3);
  EXPECT_TRUE(link->send(FrameType::Led, kLedOn).error().is(ErrorKind::Io));
  auto q = link->query_timeout(kCaps, 5s);
  ASSERT_FALSE(q);
  EXPECT_TRUE(q.error().is(ErrorKind::Io));
  const std::array<std::uint8_t, 8> setup{};
  auto t = link->transfer(3, setup, {}, 5s);
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().is(ErrorKind::Io));
  EXPECT_EQ(link->pending_count(), 0u);
  EXPECT_EQ(link->counters().frames_sent, 1u);
  EXPECT_EQ(box->received().size(), 1u);

  // The link goes on: the failed entries left no sequence byte taken.
  auto r = link->query_timeout(kCaps, 2s);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(link->counters().frames_sent, 2u);
}

TEST_F(LinkSimMemory, WritesThroughTheDisconnectedPlaceholderFailAndAreNotCounted) {
  ASSERT_TRUE(link->send(FrameType::Led, kLedOn));
  link->transport_slot().swap(std::make_shared<Disconnected>());
  auto sent = link->send(FrameType::Led, kLedOn);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), "io error: transport disconnected (reconnecting)");
  auto q = link->query_timeout(kHealth, 2s);
  ASSERT_FALSE(q);
  EXPECT_TRUE(q.error().is(ErrorKind::Io));
  EXPECT_EQ(link->pending_count(), 0u);
  EXPECT_EQ(link->counters().frames_sent, 1u);

  link->transport_slot().swap(sim::make_memory_transport(box));
  EXPECT_TRUE(link->query_timeout(kHealth, 2s));
  EXPECT_EQ(link->counters().frames_sent, 2u);
}

}  // namespace
}  // namespace tavrin
