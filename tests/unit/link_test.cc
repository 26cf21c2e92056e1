// The link core against a scripted fake transport: writing, sequence bytes,
// reply correlation, hellos, counters, routing and shutdown.
#include "link/link.h"
#include "link/port_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>

#include "protocol/frame_codec.h"
#include "support/eventually.h"
#include "support/fake_transport.h"
#include "support/process_probe.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::FakeTransport;
using testing::WrittenFrame;
using testing::eventually;
using testing::kKeepaliveThread;
using testing::kReaderThread;
using testing::threads_named;
using testing::version_payload;

// Each test gets a fresh FakeTransport and a Link built on it. Members are initialized in
// declaration order, so box must stay above link, whose initializer reads it.
class LinkTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeTransport> box = std::make_shared<FakeTransport>();
  // Held in std::optional so a test can end the link early with reset() while the fake transport
  // and any handles taken from the link live on.
  std::optional<Link> link{Link::from_transport(box)};

  // Answers every query with [query id, seq, extra...].
  void answer_queries(std::vector<std::uint8_t> extra = {}) {
    // The responder runs for each frame the link writes. The reply echoes the query id byte and
    // the written frame's sequence byte, so a test can see which query, and which seq, a reply
    // belonged to. extra is captured by value because the lambda outlives this call.
    box->set_responder([extra](const WrittenFrame& f, FakeTransport& t) {
      if (f.type != FrameType::Query) return;
      std::vector<std::uint8_t> reply = {f.payload[0], f.seq};
      reply.insert(reply.end(), extra.begin(), extra.end());
      t.inject_frame(FrameType::Reply, f.seq, reply);
    });
  }
};

// The reply is [1, seq, 0x42], three bytes, while the query written out carries only the id. A
// pending count of 0 shows the entry was removed once the reply arrived.
TEST_F(LinkTest, QueryGetsItsReply) {
  answer_queries({0x42});
  auto r = link->query_timeout(1, 1s);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0], 1);
  EXPECT_EQ((*r)[2], 0x42);
  const auto frames = box->written();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].type, FrameType::Query);
  EXPECT_EQ(frames[0].payload, std::vector<std::uint8_t>{1});
  EXPECT_EQ(link->pending_count(), 0u);
}

// query_indexed(13, 4) writes the payload [13, 4]. query_option(5) writes [9, 5]: an option query
// goes out as query id 9 with the option as its argument, so the echoed reply also starts with 9.
TEST_F(LinkTest, IndexedAndOptionQueriesSendTheirArgument) {
  answer_queries();
  auto indexed = link->query_indexed(13, 4);
  ASSERT_TRUE(indexed);
  auto option = link->query_option(5);
  ASSERT_TRUE(option);
  const auto frames = box->written();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].payload, (std::vector<std::uint8_t>{13, 4}));
  EXPECT_EQ(frames[1].payload, (std::vector<std::uint8_t>{9, 5}));
  EXPECT_EQ((*option)[0], 9);
}

// The responder holds the first query and answers nothing until the second arrives. It then
// injects the replies in reverse order, held[1] before held[0], so each caller must be matched by
// sequence byte, not by arrival order. The mutex guards held because the two queries are written
// from two threads.
TEST_F(LinkTest, ConcurrentQueriesEachGetTheirOwnReplyInReverseOrder) {
  std::mutex mu;
  std::vector<WrittenFrame> held;
  box->set_responder([&](const WrittenFrame& f, FakeTransport& t) {
    std::lock_guard lock(mu);
    held.push_back(f);
    if (held.size() < 2) return;
    // Second query answered first.
    for (int i = 1; i >= 0; --i) {
      // Same reply layout as answer_queries: [query id, seq].
      t.inject_frame(FrameType::Reply, held[i].seq, {held[i].payload[0], held[i].seq});
    }
  });
  auto a = std::async(std::launch::async, [&] { return link->query_timeout(1, 3s); });
  auto b = std::async(std::launch::async, [&] { return link->query_timeout(3, 3s); });
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ((*ra)[0], 1);
  EXPECT_EQ((*rb)[0], 3);
  EXPECT_NE((*ra)[1], (*rb)[1]);  // different sequence bytes
}

// No responder is set, so the query can only end by its deadline. The lower bound shows it does
// not give up early; the pending check shows the timed-out entry is removed.
TEST_F(LinkTest, QueryTimesOutAndLeavesNoPendingEntry) {
  const auto t0 = SteadyClock::now();
  auto r = link->query_timeout(1, 50ms);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrorKind::Timeout));
  EXPECT_GE(SteadyClock::now() - t0, 50ms);
  EXPECT_EQ(link->pending_count(), 0u);
}

// The first query times out holding seq old_seq. The 255 sends that follow bring the 8-bit counter
// back round, and the next query reuses that seq. The responder injects the stale reply [1, 0xAA]
// first on that seq. Its id byte 1 does not match query 2, so it must be dropped, and [2, 0xBB]
// must complete the query.
TEST_F(LinkTest, LateReplyIsDroppedAndNotTakenByQueryReusingItsSeq) {
  auto timed_out = link->query_timeout(1, 30ms);
  ASSERT_FALSE(timed_out);
  const std::uint8_t old_seq = box->written().at(0).seq;
  // 255 commands bring the shared counter round to the same byte again.
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(link->send(FrameType::Led, std::vector<std::uint8_t>{1}));
  box->set_responder([&](const WrittenFrame& f, FakeTransport& t) {
    if (f.type != FrameType::Query) return;
    t.inject_frame(FrameType::Reply, f.seq, {1, 0xAA});  // the late reply to query 1
    t.inject_frame(FrameType::Reply, f.seq, {2, 0xBB});
  });
  auto r = link->query_timeout(2, 2s);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(box->written().back().seq, old_seq);
  EXPECT_EQ(*r, (std::vector<std::uint8_t>{2, 0xBB}));
}

// 256 sends take seq 0 to 255 in turn, so a plain send does take 0 when the counter wraps. The
// query that follows skips 0 and takes 1. A Reply on seq 0 is read as a hello, as the next test
// shows.
TEST_F(LinkTest, SendsUseSeqZeroButQueriesNever) {
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(link->send(FrameType::Led, std::vector<std::uint8_t>{0}));
  auto sends = box->written();
  ASSERT_EQ(sends.size(), 256u);
  EXPECT_EQ(sends[0].seq, 0);
  EXPECT_EQ(sends[255].seq, 255);
  answer_queries();
  ASSERT_TRUE(link->query_timeout(1, 1s));  // the counter stands at 0 now
  EXPECT_EQ(box->written().back().seq, 1);
}

// The reply to query 0 comes on seq 0 with a version payload. It is handled as a hello and never
// completes the query, which times out and leaves no pending entry.
TEST_F(LinkTest, HelloNeverCompletesAQuery) {
  box->set_responder([](const WrittenFrame& f, FakeTransport& t) {
    if (f.type == FrameType::Query) t.inject_frame(FrameType::Reply, 0, version_payload(9));
  });
  auto r = link->query_timeout(0, 150ms);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrorKind::Timeout));
  EXPECT_EQ(link->pending_count(), 0u);
}

// Each injected frame fails one check: the id byte is one too high; the id is right but the type
// is TransferReply; or the payload is empty, with no byte 0 at all. None of them completes query
// 4.
TEST_F(LinkTest, ReplyWithWrongTypeOrByteZeroIsDropped) {
  box->set_responder([](const WrittenFrame& f, FakeTransport& t) {
    t.inject_frame(FrameType::Reply, f.seq, {static_cast<std::uint8_t>(f.payload[0] + 1)});
    t.inject_frame(FrameType::TransferReply, f.seq, {f.payload[0], 0});
    t.inject_frame(FrameType::Reply, f.seq, {});
  });
  EXPECT_FALSE(link->query_timeout(4, 100ms));
  EXPECT_EQ(link->pending_count(), 0u);
}

// The frame is processed on the reader thread, so eventually() polls until the slot is marked.
// While it is marked, send and query fail with ProtocolVersion before any write: write_calls stays
// put and nothing is left pending. A later hello with 9 clears the mark, and writes go out again.
TEST_F(LinkTest, HelloWithOtherProtocolBlocksWritesUntilHelloWithOurs) {
  box->inject_frame(FrameType::Reply, 0, version_payload(7));
  ASSERT_TRUE(eventually([&] { return link->transport_slot().incompatible().has_value(); }));
  const auto before = box->write_calls();
  auto sent = link->send(FrameType::Led, std::vector<std::uint8_t>{1});
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().is(ErrorKind::ProtocolVersion));
  EXPECT_EQ(sent.error().message(), "unsupported protocol version 7 (expected 9)");
  EXPECT_EQ(sent.error().box_proto(), 7);
  auto queried = link->query_timeout(1, 1s);
  ASSERT_FALSE(queried);
  EXPECT_TRUE(queried.error().is(ErrorKind::ProtocolVersion));
  EXPECT_EQ(link->pending_count(), 0u);
  EXPECT_EQ(box->write_calls(), before);  // nothing reached the transport

  box->inject_frame(FrameType::Reply, 0, version_payload(9));
  ASSERT_TRUE(eventually([&] { return !link->transport_slot().incompatible().has_value(); }));
  EXPECT_TRUE(link->send(FrameType::Led, std::vector<std::uint8_t>{1}));
}

// swap installs the new transport, advances the generation from 0 to 1 and drops the incompatible
// mark set against the old one.
TEST_F(LinkTest, SwapClearsIncompatibleMarker) {
  link->transport_slot().mark_incompatible(7);
  link->transport_slot().swap(std::make_shared<FakeTransport>());
  EXPECT_FALSE(link->transport_slot().incompatible().has_value());
  EXPECT_EQ(link->transport_slot().generation(), 1u);
}

// frames_sent rises only after a write succeeds. A failed Io write and a send refused as
// PayloadTooLong both leave it at 1.
TEST_F(LinkTest, FramesSentCountsOnlyCompletedWrites) {
  ASSERT_TRUE(link->send(FrameType::Led, std::vector<std::uint8_t>{1}));
  EXPECT_EQ(link->counters().frames_sent, 1u);
  box->fail_writes(true);
  auto failed = link->send(FrameType::Led, std::vector<std::uint8_t>{1});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is(ErrorKind::Io));
  EXPECT_EQ(link->counters().frames_sent, 1u);
  box->fail_writes(false);
  const std::vector<std::uint8_t> too_long(kMaxPayload + 1, 0);
  auto long_send = link->send(FrameType::Raw, too_long);
  ASSERT_FALSE(long_send);
  EXPECT_TRUE(long_send.error().is(ErrorKind::PayloadTooLong));
  EXPECT_EQ(link->counters().frames_sent, 1u);
}

// The whole burst goes out in one transport write. Its sequence bytes follow on from the single
// send: if that send took s, the burst takes s+1, s+2 and s+3, and the uint8 cast wraps the sum
// past 255. Every burst frame counts, so frames_sent reaches 1 + 3 = 4.
TEST_F(LinkTest, BurstGoesOutInOneWriteWithConsecutiveSequenceBytes) {
  const std::vector<Bytes> burst = {{1, 0, 0, 0, 9}, {1, 0, 1, 0, 8, 7}, {1, 0, 2, 0}};
  ASSERT_TRUE(link->send(FrameType::Led, std::vector<std::uint8_t>{1}));
  const int calls = box->write_calls();
  ASSERT_TRUE(link->send_burst(FrameType::Update, burst));
  EXPECT_EQ(box->write_calls(), calls + 1);
  const auto frames = box->written();
  ASSERT_EQ(frames.size(), 4u);
  for (std::size_t i = 0; i < burst.size(); ++i) {
    EXPECT_EQ(frames[i + 1].type, FrameType::Update);
    EXPECT_EQ(frames[i + 1].payload, burst[i]);
    EXPECT_EQ(frames[i + 1].seq, static_cast<std::uint8_t>(frames[0].seq + 1 + i));
  }
  EXPECT_EQ(link->counters().frames_sent, 4u);
}

// One oversized payload refuses the whole burst before any write is made. A write that fails
// counts no frames. An empty burst succeeds without a write, so write_calls ends at 1.
TEST_F(LinkTest, BurstThatCannotGoOutWritesAndCountsNothing) {
  const Bytes too_long(kMaxPayload + 1, 0);
  auto refused = link->send_burst(FrameType::Update, std::vector<Bytes>{{1, 0, 0, 0}, too_long});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is(ErrorKind::PayloadTooLong));
  EXPECT_EQ(box->write_calls(), 0);

  box->fail_writes(true);
  auto failed = link->send_burst(FrameType::Update, std::vector<Bytes>{{1, 0, 0, 0}});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is(ErrorKind::Io));
  EXPECT_EQ(link->counters().frames_sent, 0u);

  box->fail_writes(false);
  EXPECT_TRUE(link->send_burst(FrameType::Update, std::vector<Bytes>{}));
  EXPECT_EQ(box->write_calls(), 1);  // only the failed one
}

// With every write failing, both query and transfer return Io at once instead of waiting out their
// 5 s, and the entries they were waiting on are gone.
TEST_F(LinkTest, WriteFailureCancelsPendingEntry) {
  box->fail_writes(true);
  auto q = link->query_timeout(1, 5s);
  ASSERT_FALSE(q);
  EXPECT_TRUE(q.error().is(ErrorKind::Io));
  const std::array<std::uint8_t, 8> setup{};
  auto t = link->transfer(3, setup, {}, 5s);
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().is(ErrorKind::Io));
  EXPECT_EQ(link->pending_count(), 0u);
}

// The transfer header is 9 bytes, the selector plus the 8 setup bytes. kMaxPayload bytes of data
// plus 9 is over the limit, so transfer fails before writing and leaves nothing pending.
TEST_F(LinkTest, OversizedTransferLeavesNoPendingEntry) {
  const std::array<std::uint8_t, 8> setup{};
  const std::vector<std::uint8_t> data(kMaxPayload, 0);  // + 9 header bytes is too long
  auto t = link->transfer(1, setup, data, 1s);
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().is(ErrorKind::PayloadTooLong));
  EXPECT_EQ(link->pending_count(), 0u);
  EXPECT_TRUE(box->written().empty());
}

// The reply bytes that follow the echoed selector, and the status and data transfer() must then
// report.
struct TransferCase {
  std::vector<std::uint8_t> reply_after_selector;
  std::uint8_t status;
  std::vector<std::uint8_t> data;
};

// Each case installs a responder that echoes the selector, payload[0] (here 2), and then the case
// bytes. The first byte after the selector becomes the status and the rest the data. A reply
// holding only the selector gives status 252. The last check shows the layout written out:
// selector, 8 setup bytes, then data, on a nonzero seq.
TEST_F(LinkTest, TransferRepliesGiveStatusAndData) {
  const std::vector<TransferCase> cases = {
      {{}, 252, {}},              // only the selector: too short
      {{0}, 0, {}},               // status only
      {{5, 1, 2, 3}, 5, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    box->set_responder([&](const WrittenFrame& f, FakeTransport& t) {
      std::vector<std::uint8_t> reply = {f.payload[0]};
      reply.insert(reply.end(), c.reply_after_selector.begin(), c.reply_after_selector.end());
      t.inject_frame(FrameType::TransferReply, f.seq, reply);
    });
    const std::array<std::uint8_t, 8> setup{0x80, 6, 0, 1, 0, 0, 18, 0};
    auto r = link->transfer(2, setup, std::vector<std::uint8_t>{0xEE}, 1s);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->data, c.data);
  }
  const auto last = box->written().back();
  EXPECT_EQ(last.type, FrameType::Transfer);
  EXPECT_EQ(last.payload, (std::vector<std::uint8_t>{2, 0x80, 6, 0, 1, 0, 0, 18, 0, 0xEE}));
  EXPECT_NE(last.seq, 0);
}

// Flipping every bit of the encoded frame's last byte makes it fail checking. The error is
// counted, but no frame is counted as received. After swap, both counters start again from 0, and
// frames from the fresh transport are read.
TEST_F(LinkTest, ChecksumErrorsCountAndRestartAfterSwap) {
  auto bad = *encode(FrameType::Log, 0, std::vector<std::uint8_t>{1, 'x'});
  bad.back() ^= 0xFF;
  box->inject(bad);
  ASSERT_TRUE(eventually([&] { return link->counters().checksum_errors == 1; }));
  EXPECT_EQ(link->counters().frames_received, 0u);

  auto fresh = std::make_shared<FakeTransport>();
  link->transport_slot().swap(fresh);
  fresh->inject_frame(FrameType::Log, 0, {1, 'y'});
  ASSERT_TRUE(eventually([&] { return link->counters().frames_received == 1; }));
  EXPECT_EQ(link->counters().checksum_errors, 0u);
  // The new transport carries the writes now.
  ASSERT_TRUE(link->send(FrameType::Led, std::vector<std::uint8_t>{1}));
  EXPECT_EQ(fresh->written().size(), 1u);
}

struct LogCase {
  std::vector<std::uint8_t> payload;
  std::uint8_t level;
  std::string text;
};

// All frames are injected first, then popped in order; pop_for waits because the reader thread
// decodes them. Byte 0 is the level and the rest the text. Levels 1 and 4 are kept; 7, 9 and a
// missing level byte all come out as 2. The invalid byte 0xFF becomes the UTF-8 replacement
// character EF BF BD.
TEST_F(LinkTest, LogFramesBecomeLogLines) {
  const std::vector<LogCase> cases = {
      {{7, 'h', 'i'}, 2, "hi"},
      {{1, 'h', 'i'}, 1, "hi"},
      {{}, 2, ""},
      {{9}, 2, ""},
      {{4, 'a', 0xFF, 'b'}, 4, "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : cases) box->inject_frame(FrameType::Log, 0, c.payload);
  auto q = link->log_queue();
  for (const auto& c : cases) {
    auto line = q->pop_for(5s);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->level, c.level);
    EXPECT_EQ(line->text, c.text);
  }
}

// log_queue hands out a shared queue. Once the link is reset, lines already queued can still be
// popped, and after that pop reports disconnected instead of waiting.
TEST_F(LinkTest, LogQueueOutlivesLinkAndThenDisconnects) {
  box->inject_frame(FrameType::Log, 0, {1, 'a'});
  auto q = link->log_queue();
  ASSERT_TRUE(eventually([&] { return q->size() == 1; }));
  link.reset();
  auto line = q->pop_for(1s);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->text, "a");
  EXPECT_TRUE(q->pop().disconnected());
}

// All three frames are counted as received, but only the UpdateStatus payload reaches updates().
// Seeing an UpdateStatus frame also marks the restart watch as seen.
TEST_F(LinkTest, UpdateStatusGoesToIncomingChannelAndOtherTypesAreDropped) {
  box->inject_frame(FrameType::Led, 3, {1});  // a host-to-box type: dropped
  box->inject_frame(FrameType::CaughtUsage, 3, {1, 2, 3});
  box->inject_frame(FrameType::UpdateStatus, 3, {4, 0, 0, 0, 0, 0, 0});
  auto answer = link->updates().pop_for(5s);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ((*answer)[0], 4);
  EXPECT_EQ(link->counters().frames_received, 3u);
  EXPECT_TRUE(link->restart_watch().state().seen);
}

// The flood thread injects random junk with a start byte at a random place, plus a frame header
// that is never finished. The fixed seed 7 makes the junk repeat from run to run. Junk could
// decode into a reply, so the first check only requires that any result belongs to query 1. The 3
// s bound leaves slack over the 200 ms timeout. answer_queries is installed while the flood is
// still running.
TEST_F(LinkTest, GarbageFloodNeverWedgesAQueryPastItsTimeout) {
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> junk(512);
    while (flooding) {
      for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
      junk[rng() % junk.size()] = kFrameStart;
      box->inject(junk);
      // Frames claiming the maximum length, never finished.
      box->inject(std::vector<std::uint8_t>{kFrameStart, 6, 1, 0x00, 0x02});
      std::this_thread::sleep_for(1ms);
    }
  });
  const auto t0 = SteadyClock::now();
  auto r = link->query_timeout(1, 200ms);
  const auto took = SteadyClock::now() - t0;
  EXPECT_FALSE(r && (*r)[0] != 1);  // if anything came, it was a reply to query 1
  EXPECT_LT(took, 3s);
  answer_queries();
  auto answered = link->query_timeout(2, 3s);
  flooding = false;
  flood.join();
  // A reply can be eaten by an unfinished junk frame; it must then time out
  // like any lost reply, not hang.
  if (!answered) {
    EXPECT_TRUE(answered.error().is(ErrorKind::Timeout));
  }
  EXPECT_EQ(link->pending_count(), 0u);
}

// reassert_guard returns a held lock. A second caller blocks until the first unlocks: the 50 ms
// wait times out, then the second caller finishes.
TEST_F(LinkTest, ReassertGuardIsHeldUntilReleased) {
  auto guard = link->reassert_guard();
  EXPECT_TRUE(guard.owns_lock());
  auto other = std::async(std::launch::async, [&] { return link->reassert_guard().owns_lock(); });
  EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
  guard.unlock();
  EXPECT_EQ(other.wait_for(5s), std::future_status::ready);
}

// Identity starts empty, and set_identity replaces it. A copy of the link made afterwards reports
// the same identity.
TEST_F(LinkTest, IdentityStartsEmptyAndIsReplaced) {
  EXPECT_FALSE(link->identity().has_value());
  BoxIdentity id{"SIM0001", {1, 2, 3, 4, 5, 6}};
  link->set_identity(id);
  EXPECT_EQ(link->identity(), id);
  Link copy = *link;
  EXPECT_EQ(copy.identity(), id);
}

// desired() returns a handle that holds the state's lock for as long as it lives. Copies share the
// one state, so a count recorded through link is read through copy. While held is alive, the other
// thread's desired() blocks; once held goes, that thread reads the 7 written under the lock.
TEST_F(LinkTest, DesiredStateIsSharedByCopiesAndHeldUnderItsLock) {
  EXPECT_FALSE(link->desired()->caps_known());
  link->desired()->record_button_count(3);
  Link copy = *link;
  EXPECT_TRUE(copy.desired()->caps_known());
  EXPECT_EQ(copy.desired()->button_count(), 3);

  std::future<std::uint8_t> other;
  {
    const auto held = link->desired();
    other = std::async(std::launch::async, [&] { return copy.desired()->button_count(); });
    EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
    held->record_button_count(7);
  }
  ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(other.get(), 7);
}

// Frames 0 to 69 are held, and only the newest 64 are kept, so the oldest one left is 70 - 64 = 6.
TEST_F(LinkTest, StoredFramesKeepTheNewest64) {
  for (std::uint8_t i = 0; i < 70; ++i) link->updates().hold({i});
  EXPECT_EQ(link->updates().stored().size(), 64u);
  auto first = link->updates().stored().take_first([](const Bytes&) { return true; });
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)[0], 6);
}

// hold_writes makes the write block inside the fake, and wait_blocked_writers confirms it is
// stuck. Meanwhile the slot, the pending count and the reader's log path all still answer. The
// send succeeds once the writes are released.
TEST_F(LinkTest, SlotAndReaderStayUsableWhileAWriteIsStuck) {
  box->hold_writes(true);
  auto writer = std::async(std::launch::async,
                           [&] { return link->send(FrameType::Led, std::vector<std::uint8_t>{1}); });
  ASSERT_TRUE(box->wait_blocked_writers(1, 5s));
  // Neither the slot lock nor the pending lock is held across the write.
  EXPECT_TRUE(link->transport_slot().current());
  EXPECT_EQ(link->pending_count(), 0u);
  box->inject_frame(FrameType::Log, 0, {1, 'z'});
  EXPECT_TRUE(link->log_queue()->pop_for(5s).has_value());
  box->hold_writes(false);
  EXPECT_TRUE(writer.get());
}

// Threads are counted by name before the link exists, so threads from other links are left out of
// the counts. The link adds one reader and one keepalive thread. A copy keeps both running after
// the first handle is reset. Resetting the last copy joins them within 1 s and brings the counts
// back. The fake records at least one interrupt during this shutdown.
TEST(LinkLifetime, LastCopyJoinsBothThreadsPromptly) {
  const int readers_before = threads_named(kReaderThread);
  const int keepalives_before = threads_named(kKeepaliveThread);
  auto box = std::make_shared<FakeTransport>();
  auto link = std::make_optional(Link::from_transport(box));
  ASSERT_TRUE(eventually([&] {
    return threads_named(kReaderThread) == readers_before + 1 &&
           threads_named(kKeepaliveThread) == keepalives_before + 1;
  }));
  auto copy = std::make_optional<Link>(*link);
  link.reset();  // the copy keeps the link running
  EXPECT_TRUE(copy->send(FrameType::Led, std::vector<std::uint8_t>{1}));
  EXPECT_EQ(threads_named(kReaderThread), readers_before + 1);
  const auto t0 = SteadyClock::now();
  copy.reset();  // the last copy: its end stops and joins the threads
  EXPECT_LT(SteadyClock::now() - t0, 1s);
  EXPECT_EQ(threads_named(kReaderThread), readers_before);
  EXPECT_EQ(threads_named(kKeepaliveThread), keepalives_before);
  EXPECT_GE(box->interrupts(), 1);
}

// The keepalive thread is kept busy with wake-ups until the link goes, so
// the link's last wake-up often lands while that thread is between its
// look at the stop flag and its next wait: the wake-up must not be lost
// there, or freeing the link waits for ever. The window is narrow: before
// the fix about one round in several thousand hung.
TEST(LinkLifetime, FreeingIsPromptWhileTheKeepaliveIsBeingWoken) {
  // Each round builds a fresh link. The poker calls poke() as fast as it can for about 1 ms, and
  // it is joined before the reset. The reset runs on another thread, and the test waits at most 2
  // s for it, reporting the round.
  for (int round = 0; round < 2000; ++round) {
    auto box = std::make_shared<FakeTransport>();
    auto link = std::make_optional(Link::from_transport(box));
    const std::shared_ptr<Wakeup> wakeup = link->restart_watch().keepalive_wakeup();
    std::atomic<bool> stop_poking{false};
    std::thread poker([&] {
      while (!stop_poking.load()) wakeup->poke();
    });
    std::this_thread::sleep_for(1ms);
    stop_poking = true;
    poker.join();
    auto freed = std::async(std::launch::async, [&] { link.reset(); });
    ASSERT_EQ(freed.wait_for(2s), std::future_status::ready) << "round " << round;
  }
}

// With every read failing, 400 ms lets the reader reach longer retry pauses. The reset must cut a
// pause short rather than wait it out.
TEST(LinkLifetime, ShutdownIsPromptWhileReadsFail) {
  auto box = std::make_shared<FakeTransport>();
  box->fail_reads(true);
  auto link = std::make_optional(Link::from_transport(box));
  // Let the reader run into its growing retry pauses.
  std::this_thread::sleep_for(400ms);
  const auto t0 = SteadyClock::now();
  link.reset();
  EXPECT_LT(SteadyClock::now() - t0, 1s);
}

// The injected port access counts each scan and returns no ports, and its opener always fails with
// not_found, so reconnecting can never succeed. The first scan shows a failed read started the
// reconnect. 100 + 200 + 400 ms adds up to the 700 ms slept, so about three more scans are
// expected; the 2 to 5 bounds leave room for timing.
TEST(LinkLifetime, AFailedReadStartsTheReconnectWhichRetriesWithBackoff) {
  auto box = std::make_shared<FakeTransport>();
  auto link = Link::from_transport(box);
  std::atomic<int> scans{0};
  link.set_port_access(PortAccess{[&] {
                                    ++scans;
                                    return std::vector<PortInfo>{};
                                  },
                                  [](const std::string&) -> Result<TransportPtr> {
                                    return Error::not_found();
                                  }});
  box->fail_reads(true);
  ASSERT_TRUE(eventually([&] { return scans.load() >= 1; }));
  // The lost port is out of use at once: commands fail fast with the
  // reconnecting message instead of reaching the failed port.
  const Status sent = link.send(FrameType::Led, std::vector<std::uint8_t>{1});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), "io error: transport disconnected (reconnecting)");
  const int first = scans.load();
  std::this_thread::sleep_for(700ms);
  // Pauses of 100, 200, 400 ms: a handful of attempts, not a spin.
  const int more = scans.load() - first;
  EXPECT_GE(more, 2);
  EXPECT_LE(more, 5);
}

}  // namespace
}  // namespace tavrin
