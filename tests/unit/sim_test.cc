// The box simulator: replies and their layouts, the box's own frames, every
// fault injection, and both carriers (in-process transport and pty).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/frame_codec.h"
#include "sim/box.h"
#include "sim/memory_transport.h"
#include "sim/pty_box.h"

namespace tavrin::sim {
namespace {

using namespace std::chrono_literals;

// Collects every write the box makes, one entry per write call.
class CaptureSink : public ByteSink {
 public:
  void write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    writes_.emplace_back(bytes.begin(), bytes.end());
  }
  std::vector<Bytes> writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  Bytes all_bytes() const {
    Bytes out;
    for (const Bytes& w : writes()) out.insert(out.end(), w.begin(), w.end());
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    writes_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Bytes> writes_;
};

Bytes frame_bytes(FrameType type, std::uint8_t seq, const Bytes& payload) {
  return encode_frame(static_cast<std::uint8_t>(type), seq, payload);
}

// A box fed raw bytes, its output captured and decoded on demand.
class BoxBytes : public ::testing::Test {
 protected:
  BoxBytes() { box.attach(sink); }

  void send(FrameType type, std::uint8_t seq, const Bytes& payload) {
    box.feed(frame_bytes(type, seq, payload));
  }
  void query(std::uint8_t seq, const Bytes& payload) { send(FrameType::Query, seq, payload); }
  // Every frame the box wrote so far, decoded by a fresh host decoder.
  std::vector<Frame> output() {
    host = FrameDecoder{};
    return decode_frames(host, sink->all_bytes());
  }
  Frame only_output() {
    auto frames = output();
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? Frame{} : frames.front();
  }

  Box box;
  std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();
  FrameDecoder host;
};

// ---- replies ----

struct ReplyCase {
  Bytes request;
  std::size_t length;  // of the default config's reply
};

TEST_F(BoxBytes, EveryQueryGetsOneReplyWithItsSeqAndId) {
  const BoxConfig c;
  const std::vector<ReplyCase> cases = {
      {{0}, 11 + c.name.size()},        {{1}, 3},     {{2}, 11 + c.device.name.size()},
      {{3}, 7},                         {{4}, 6},     {{5}, 31},
      {{9, 0}, 5},                      {{9, 1}, 4},  {{9, 2}, 12},
      {{9, 4}, 5},                      {{9, 5}, 5},  {{9, 6}, 8},
      {{12}, 4},                        {{13, 0}, 2}, {{14}, 3},
      {{15, 0}, 2},                     {{16}, 3},    {{8}, 1} /* never answered in full */,
  };
  std::uint8_t seq = 1;
  for (const ReplyCase& c2 : cases) {
    sink->clear();
    query(seq, c2.request);
    const Frame reply = only_output();
    SCOPED_TRACE(::testing::Message() << "query " << int(c2.request[0]));
    EXPECT_EQ(reply.type, FrameType::Reply);
    EXPECT_EQ(reply.seq, seq);
    ASSERT_EQ(reply.payload.size(), c2.length);
    EXPECT_EQ(reply.payload[0], c2.request[0]);
    if (c2.request.size() > 1) {
      EXPECT_EQ(reply.payload[1], c2.request[1]);
    }
    seq = static_cast<std::uint8_t>(seq * 3 + 7);
  }
}

TEST_F(BoxBytes, RepliesCarryTheConfiguredValuesInWireLayout) {
  box.update_config([](BoxConfig& c) {
    c.proto = 9;
    c.version_bytes = {1, 2, 3};
    c.mac = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    c.name = "bx";
    c.device.ids = {1, 2, 3, 4, 5, 6, 7, 8};
    c.device.flag0 = false;
    c.device.flag1 = true;
    c.device.kind = kKindKeyboard;
    c.device.name = "kb";
    c.health = 0x0405;
    c.rate = {125, 0x0201, 0x03};
    c.stats.value1 = 0x04030201;
    c.stats.value3 = 0x0605;
    c.stats.session = 0xBEEF;
    c.options.bearing = {0x0102, 1};
    c.options.emit_pace = {2, 0x0A0B, 0x0C0D, 0, 0x0E0F, true};
    c.options.spread = {0x1234, 0x89ABCDEF};
  });
  const std::vector<std::pair<Bytes, Bytes>> cases = {
      {{0}, {0, 9, 1, 2, 3, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 'b', 'x'}},
      {{1}, {1, 0x05, 0x04}},
      {{2}, {2, 1, 2, 3, 4, 5, 6, 7, 8, 0x02, 1, 'k', 'b'}},
      {{4}, {4, 125, 0, 0x01, 0x02, 0x03}},
      {{9, 4}, {9, 4, 0x02, 0x01, 1}},
      {{9, 2}, {9, 2, 2, 0x0B, 0x0A, 0x0D, 0x0C, 0, 0, 0x0F, 0x0E, 1}},
      {{9, 6}, {9, 6, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89}},
  };
  for (const auto& [request, expected] : cases) {
    sink->clear();
    query(1, request);
    EXPECT_EQ(only_output().payload, expected) << "query " << int(request[0]);
  }
  sink->clear();
  query(1, {5});
  const Bytes stats = only_output().payload;
  ASSERT_EQ(stats.size(), 31u);
  EXPECT_EQ((Bytes{stats[1], stats[2], stats[3], stats[4]}), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ((Bytes{stats[9], stats[10]}), (Bytes{5, 6}));
  EXPECT_EQ((Bytes{stats[29], stats[30]}), (Bytes{0xEF, 0xBE}));
}

TEST_F(BoxBytes, CommandsAreRecordedButNeverAnswered) {
  send(FrameType::Lock, 7, {1, 2, 3, 4, 5, 6});
  send(FrameType::Setting, 8, {4, 0x10, 0x00, 1});
  query(9, {3});
  ASSERT_EQ(output().size(), 1u);
  const std::vector<Frame> expected = {
      {FrameType::Lock, 7, {1, 2, 3, 4, 5, 6}},
      {FrameType::Setting, 8, {4, 0x10, 0x00, 1}},
      {FrameType::Query, 9, {3}},
  };
  EXPECT_EQ(box.received(), expected);
  EXPECT_EQ(box.frames().of_type(FrameType::Setting).size(), 1u);
}

TEST_F(BoxBytes, HostChecksumErrorsAreCountedAndTheFrameDropped) {
  Bytes bad = frame_bytes(FrameType::Query, 1, {0});
  bad.back() ^= 0x01;
  box.feed(bad);
  query(2, {0});
  EXPECT_EQ(box.checksum_errors(), 1u);
  EXPECT_EQ(box.received().size(), 1u);
  EXPECT_EQ(only_output().seq, 2);
}

// ---- control transfers ----

Bytes transfer_request(std::uint8_t selector, std::uint8_t request_type, std::uint16_t length,
                       const Bytes& data = {}) {
  Bytes p{selector, request_type, 6, 0, 1, 0, 0, static_cast<std::uint8_t>(length & 0xFF),
          static_cast<std::uint8_t>(length >> 8)};
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

TEST_F(BoxBytes, TransfersAreAnsweredWithSelectorStatusAndData) {
  struct Case {
    Bytes request;
    Bytes reply;
  };
  const std::vector<Case> cases = {
      // IN request: wLength zero bytes by default.
      {transfer_request(0x21, 0x80, 4), {0x21, 0, 0, 0, 0, 0}},
      // OUT request: status only.
      {transfer_request(0x22, 0x00, 2, {9, 9}), {0x22, 0}},
      // Too short for a setup packet.
      {{0x23, 0x80, 6}, {0x23, kTransferMalformed}},
  };
  for (const Case& c : cases) {
    sink->clear();
    send(FrameType::Transfer, 40, c.request);
    const Frame reply = only_output();
    EXPECT_EQ(reply.type, FrameType::TransferReply);
    EXPECT_EQ(reply.seq, 40);
    EXPECT_EQ(reply.payload, c.reply);
  }
}

TEST_F(BoxBytes, TransferReplyStatusAndDataAreConfigurable) {
  box.set_transfer_reply(3, Bytes{0xDE, 0xAD});
  send(FrameType::Transfer, 5, transfer_request(7, 0x80, 64));
  EXPECT_EQ(only_output().payload, (Bytes{7, 3, 0xDE, 0xAD}));
}

TEST_F(BoxBytes, LargeInTransferIsCutToWhatAFrameHolds) {
  send(FrameType::Transfer, 5, transfer_request(7, 0x80, 0xFFFF));
  EXPECT_EQ(only_output().payload.size(), kMaxPayload);
}

// ---- the box's own frames ----

TEST_F(BoxBytes, LogLineIsLevelThenText) {
  box.send_log(3, "hi");
  const Frame f = only_output();
  EXPECT_EQ(f.type, FrameType::Log);
  EXPECT_EQ(f.payload, (Bytes{3, 'h', 'i'}));
}

TEST_F(BoxBytes, HelloIsAVersionReplyWithSeqZero) {
  box.set_proto(7);
  box.send_hello();
  const Frame hello = only_output();
  EXPECT_EQ(hello.type, FrameType::Reply);
  EXPECT_EQ(hello.seq, 0);
  ASSERT_GE(hello.payload.size(), 11u);
  EXPECT_EQ(hello.payload[0], 0);
  EXPECT_EQ(hello.payload[1], 7);
}

TEST_F(BoxBytes, RestartChangesTheSessionAndSaysHello) {
  query(1, {5});
  const Bytes before = only_output().payload;
  sink->clear();
  box.restart();
  const Frame hello = only_output();
  EXPECT_EQ(hello.seq, 0);
  EXPECT_EQ(hello.payload, version_reply(box.config()));
  sink->clear();
  query(2, {5});
  const Bytes after = only_output().payload;
  EXPECT_NE((Bytes{before[29], before[30]}), (Bytes{after[29], after[30]}));
  EXPECT_EQ(after[29] | after[30] << 8, box.session());
}

TEST_F(BoxBytes, RestartForgetsHeldReplies) {
  box.hold_replies(2);
  query(1, {0});
  box.restart();
  box.release_held();
  const auto frames = output();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].seq, 0);  // only the hello
}

// ---- faults ----

TEST_F(BoxBytes, SilentBoxAnswersNothingUntilToldOtherwise) {
  box.set_silent(true);
  query(1, {0});
  send(FrameType::Transfer, 2, transfer_request(1, 0x80, 1));
  EXPECT_TRUE(output().empty());
  EXPECT_EQ(box.received().size(), 2u);
  box.set_silent(false);
  query(3, {0});
  EXPECT_EQ(only_output().seq, 3);
}

TEST_F(BoxBytes, QueryIsAnsweredOnlyFromTheNthTry) {
  box.answer_from_try(0, 4);
  for (std::uint8_t seq = 1; seq <= 3; ++seq) query(seq, {0});
  query(10, {3});  // other ids are not affected
  ASSERT_EQ(output().size(), 1u);
  EXPECT_EQ(output()[0].seq, 10);
  query(4, {0});
  query(5, {0});
  const auto frames = output();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].seq, 4);
  EXPECT_EQ(frames[2].seq, 5);
}

TEST_F(BoxBytes, NoiseBeforeRepliesIsSkippedByTheHost) {
  const Bytes noise{0x00, 0x11, 0xFF, 0x42};
  box.set_noise(noise);
  query(1, {1});
  const Bytes bytes = sink->all_bytes();
  ASSERT_GT(bytes.size(), noise.size());
  EXPECT_TRUE(std::equal(noise.begin(), noise.end(), bytes.begin()));
  EXPECT_EQ(only_output().seq, 1);
  EXPECT_EQ(host.checksum_errors(), 0u);
}

TEST_F(BoxBytes, CorruptChecksumsAreCountedByTheHostDecoder) {
  box.corrupt_next(2);
  query(1, {0});
  box.send_log(2, "x");
  query(3, {0});
  const auto frames = output();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].seq, 3);
  EXPECT_EQ(host.checksum_errors(), 2u);
}

TEST_F(BoxBytes, SplitFramesGoOutInPiecesAndStillDecode) {
  box.split_writes(3);
  query(1, {0});
  const auto writes = sink->writes();
  ASSERT_GT(writes.size(), 1u);
  for (const Bytes& w : writes) EXPECT_LE(w.size(), 3u);
  const Frame reply = only_output();
  EXPECT_EQ(reply.seq, 1);
  EXPECT_EQ(reply.payload, version_reply(box.config()));
}

TEST_F(BoxBytes, HeldRepliesGoOutNewestFirstOnceAllAreHeld) {
  box.hold_replies(3);
  query(1, {0});
  query(2, {1});
  EXPECT_TRUE(output().empty());
  query(3, {3});
  const auto frames = output();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].seq, 3);
  EXPECT_EQ(frames[1].seq, 2);
  EXPECT_EQ(frames[2].seq, 1);
  query(4, {0});  // holding is over
  EXPECT_EQ(output().size(), 4u);
}

TEST_F(BoxBytes, ReleaseHeldSendsWhatIsHeldNow) {
  box.hold_replies(10);
  query(1, {0});
  query(2, {0});
  box.release_held();
  const auto frames = output();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].seq, 2);
  EXPECT_EQ(frames[1].seq, 1);
}

TEST_F(BoxBytes, DelayedReplyArrivesLater) {
  box.delay_replies(50ms);
  query(1, {0});
  EXPECT_TRUE(output().empty());
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (output().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(only_output().seq, 1);
}

TEST_F(BoxBytes, OverriddenPayloadsReplaceTheBuiltReply) {
  box.override_reply(5, {5});
  box.override_option_reply(4, {9, 4, 0x10, 0x00, 2});
  query(1, {5});
  query(2, {9, 4});
  query(3, {9, 5});  // other options keep their built reply
  const auto frames = output();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].payload, (Bytes{5}));
  EXPECT_EQ(frames[1].payload, (Bytes{9, 4, 0x10, 0x00, 2}));
  EXPECT_EQ(frames[2].payload, option_reply(box.config(), 5));
  box.clear_faults();
  query(4, {5});
  EXPECT_EQ(output().back().payload.size(), 31u);
}

TEST_F(BoxBytes, AddedQueryAnswerIsUsed) {
  box.set_answer(12, [](const BoxConfig&, std::span<const std::uint8_t> req) {
    return Bytes{req[0], 0x77};
  });
  query(1, {12});
  EXPECT_EQ(only_output().payload, (Bytes{12, 0x77}));
}

// ---- in-process transport ----

class MemoryLink : public ::testing::Test {
 protected:
  // Reads until `count` frames have decoded or about two seconds passed.
  std::vector<Frame> read_frames(std::size_t count) {
    std::vector<Frame> frames;
    std::uint8_t buf[1024];
    for (int i = 0; i < 20 && frames.size() < count; ++i) {
      auto n = transport->read(buf);
      EXPECT_TRUE(n.ok());
      if (!n.ok()) break;
      auto got = decode_frames(host, std::span<const std::uint8_t>(buf, *n));
      frames.insert(frames.end(), got.begin(), got.end());
    }
    return frames;
  }

  std::shared_ptr<Box> box = std::make_shared<Box>();
  std::shared_ptr<MemoryTransport> transport = make_memory_transport(box);
  FrameDecoder host;
};

TEST_F(MemoryLink, QueryRoundTrip) {
  ASSERT_TRUE(transport->write_all(frame_bytes(FrameType::Query, 9, {2})).ok());
  const auto frames = read_frames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].seq, 9);
  EXPECT_EQ(frames[0].payload, device_info_reply(box->config()));
}

TEST_F(MemoryLink, ReadWithNothingToReadReturnsZero) {
  std::uint8_t buf[16];
  auto n = transport->read(buf);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 0u);
}

TEST_F(MemoryLink, InterruptMakesTheWaitingOrNextReadReturnZero) {
  transport->interrupt_read();
  box->send_log(2, "queued");
  std::uint8_t buf[64];
  auto n = transport->read(buf);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 0u);
  EXPECT_EQ(read_frames(1).size(), 1u);

  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::uint8_t b[64];
    auto r = transport->read(b);
    EXPECT_TRUE(r.ok() && *r == 0);
    done = true;
  });
  std::this_thread::sleep_for(10ms);
  transport->interrupt_read();
  reader.join();
  EXPECT_TRUE(done);
}

TEST_F(MemoryLink, SplitFramesReachTheHostInPieces) {
  box->split_writes(4);
  ASSERT_TRUE(transport->write_all(frame_bytes(FrameType::Query, 1, {0})).ok());
  std::uint8_t buf[1024];
  auto n = transport->read(buf);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 4u);
  decode_frames(host, std::span<const std::uint8_t>(buf, *n));
  const auto frames = read_frames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].payload, version_reply(box->config()));
}

TEST_F(MemoryLink, FailedWritesReachNoBox) {
  transport->fail_next_writes(1);
  auto first = transport->write_all(frame_bytes(FrameType::Query, 1, {0}));
  ASSERT_FALSE(first.ok());
  EXPECT_TRUE(first.error().is(ErrorKind::Io));
  EXPECT_TRUE(box->received().empty());
  EXPECT_TRUE(transport->write_all(frame_bytes(FrameType::Query, 2, {0})).ok());
  EXPECT_EQ(box->received().size(), 1u);
}

TEST_F(MemoryLink, UnplugFailsReadsAndWrites) {
  box->send_log(1, "lost with the cable");
  transport->unplug();
  std::uint8_t buf[64];
  auto r = transport->read(buf);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is(ErrorKind::Io));
  auto w = transport->write_all(frame_bytes(FrameType::Query, 1, {0}));
  ASSERT_FALSE(w.ok());
  EXPECT_TRUE(w.error().is(ErrorKind::Io));
  EXPECT_TRUE(box->received().empty());
}

TEST_F(MemoryLink, NewTransportTakesOverTheBoxOutput) {
  auto second = make_memory_transport(box);
  transport.reset();  // the old one going away leaves the new one attached
  ASSERT_TRUE(second->write_all(frame_bytes(FrameType::Query, 3, {0})).ok());
  std::uint8_t buf[256];
  auto n = second->read(buf);
  ASSERT_TRUE(n.ok());
  const auto frames = decode_frames(host, std::span<const std::uint8_t>(buf, *n));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].seq, 3);
}

TEST_F(MemoryLink, TestsCanWaitForFramesFromAnotherThread) {
  std::thread writer([&] {
    std::this_thread::sleep_for(20ms);
    for (std::uint8_t seq = 1; seq <= 3; ++seq) {
      EXPECT_TRUE(transport->write_all(frame_bytes(FrameType::Lock, seq, {0, 0, 0, 0, 0, 0})).ok());
    }
  });
  EXPECT_TRUE(box->frames().wait_for_count(FrameType::Lock, 3, 5s));
  writer.join();
  EXPECT_FALSE(box->frames().wait_for_count(FrameType::Lock, 4, 10ms));
}

// ---- pty ----

// The host's end of a PtyBox: the slave opened raw, like a serial port.
class PtyHost : public ::testing::Test {
 protected:
  void open_box(PtyOptions options = {}) {
    auto opened = PtyBox::open(box, options);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    pty = std::move(opened).value();
    fd = ::open(pty->slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Host settings of its own; the box must not depend on them.
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::cfmakeraw(&t);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
  }
  ~PtyHost() override {
    if (fd >= 0) ::close(fd);
  }

  void write_frame(FrameType type, std::uint8_t seq, const Bytes& payload) {
    const Bytes bytes = frame_bytes(type, seq, payload);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Polls and reads until `count` frames have decoded or five seconds passed.
  std::vector<Frame> read_frames(std::size_t count) {
    std::vector<Frame> frames;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::uint8_t buf[1024];
    while (frames.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) continue;
      auto got = decode_frames(host, std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)));
      frames.insert(frames.end(), got.begin(), got.end());
    }
    return frames;
  }

  std::shared_ptr<Box> box = std::make_shared<Box>();
  std::unique_ptr<PtyBox> pty;
  int fd = -1;
  FrameDecoder host;
};

TEST_F(PtyHost, QueryRoundTripThroughThePty) {
  open_box();
  write_frame(FrameType::Query, 17, {5});
  const auto frames = read_frames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].seq, 17);
  EXPECT_EQ(frames[0].payload, stats_reply(box->config()));
  EXPECT_EQ(box->received(), (std::vector<Frame>{{FrameType::Query, 17, {5}}}));
}

TEST_F(PtyHost, HostCanCloseAndReopenThePort) {
  open_box();
  ::close(fd);
  fd = ::open(pty->slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  write_frame(FrameType::Query, 3, {0});
  const auto frames = read_frames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].seq, 3);
}

TEST_F(PtyHost, UnplugMakesTheHostPortFail) {
  open_box();
  pty->unplug();
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 1000), 1);
  EXPECT_NE(p.revents & (POLLHUP | POLLERR), 0);
  std::uint8_t b = 0;
  EXPECT_LE(::read(fd, &b, 1), 0);
  const Bytes bytes = frame_bytes(FrameType::Query, 1, {0});
  errno = 0;
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), -1);
  EXPECT_EQ(errno, EIO);
}

TEST_F(PtyHost, PacedLinkIsNoFasterThanTheRealLine) {
  open_box(PtyOptions{.pace = true});
  write_frame(FrameType::Query, 2, {0});
  ASSERT_EQ(read_frames(1).size(), 1u);
  // 3000 bytes at 600 000 bytes per second need at least 5 ms.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 6; ++i) box->send_log(2, std::string(493, 'x'));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 4ms);
  EXPECT_EQ(read_frames(6).size(), 6u);
}

}  // namespace
}  // namespace tavrin::sim
