// Frames reaching their consumers by type: the dispatch table, the caught
// frames slot, the bounded update inbox, and the link routing a mixed burst
// while one consumer is full.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "link/caught_frames.h"
#include "link/frame_dispatch.h"
#include "link/link.h"
#include "link/update_inbox.h"
#include "support/eventually.h"
#include "support/fake_transport.h"
#include "util/bounded_queue.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::FakeTransport;
using testing::WrittenFrame;
using testing::eventually;

TEST(FrameDispatch, HandsEachTypeToItsHandlerAndDropsTheRest) {
  FrameDispatch d;
  std::vector<std::pair<FrameType, Bytes>> logs, replies;
  d.on(FrameType::Log, [&](FrameType t, std::uint8_t, Bytes&& p) { logs.emplace_back(t, p); });
  d.on(FrameType::Reply, [&](FrameType t, std::uint8_t, Bytes&& p) { replies.emplace_back(t, p); });
  EXPECT_TRUE(d.dispatch(FrameType::Log, 0, {1, 'a'}));
  EXPECT_TRUE(d.dispatch(FrameType::Reply, 4, {3}));
  EXPECT_FALSE(d.dispatch(FrameType::Led, 4, {1}));  // no handler: dropped
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].second, (Bytes{1, 'a'}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].first, FrameType::Reply);
  EXPECT_FALSE(d.handles(FrameType::Motion));
}

TEST(CaughtFrames, DropsUntilAConsumerIsSetAndAfterItIsCleared) {
  CaughtFrames slot;
  std::vector<FrameType> seen;
  slot.deliver(FrameType::CaughtUsage, {1});
  slot.set([&](FrameType t, const Bytes&) { seen.push_back(t); });
  slot.deliver(FrameType::CaughtTraffic, {1});
  slot.clear();
  slot.deliver(FrameType::CaughtMotion, {1});
  EXPECT_EQ(seen, std::vector<FrameType>{FrameType::CaughtTraffic});
  EXPECT_FALSE(slot.has_consumer());
}

TEST(UpdateInbox, KeepsTheNewestWhenFull) {
  UpdateInbox inbox;
  for (int i = 0; i < 200; ++i) inbox.offer({static_cast<std::uint8_t>(i)});
  EXPECT_EQ(inbox.size(), UpdateInbox::kCapacity);
  EXPECT_EQ(inbox.dropped(), 200u - UpdateInbox::kCapacity);
  EXPECT_EQ(*inbox.try_pop(), Bytes{static_cast<std::uint8_t>(200 - UpdateInbox::kCapacity)});
  inbox.hold({1});
  EXPECT_EQ(inbox.clear(), UpdateInbox::kCapacity - 1);
  EXPECT_EQ(inbox.stored().size(), 0u);
  inbox.close();
  EXPECT_FALSE(inbox.offer({9}));
  EXPECT_TRUE(inbox.pop_for(1s).disconnected());
}

class LinkDispatch : public ::testing::Test {
 protected:
  std::shared_ptr<FakeTransport> box = std::make_shared<FakeTransport>();
  std::optional<Link> link{Link::from_transport(box)};
};

TEST_F(LinkDispatch, UnsolicitedUpdateAnswersDoNotPileUp) {
  std::vector<std::uint8_t> flood;
  for (int i = 0; i < 5000; ++i) {
    const auto f = *encode(FrameType::UpdateStatus, 0, std::vector<std::uint8_t>{4, 0, 0});
    flood.insert(flood.end(), f.begin(), f.end());
  }
  box->inject(flood);
  ASSERT_TRUE(eventually(
      [&] { return link->updates().dropped() == 5000 - UpdateInbox::kCapacity; }, 5s));
  EXPECT_EQ(link->updates().size(), UpdateInbox::kCapacity);
}

// A caught frame, a log frame and a reply arriving together each reach
// their consumer, although the caught-event consumer's queue and the log
// queue are both full: no consumer holds up the others.
TEST_F(LinkDispatch, MixedBurstReachesEveryConsumerWhileOneIsFull) {
  auto events = std::make_shared<BoundedQueue<Bytes>>(1);
  events->push({0xEE});  // full
  link->caught_frames().set([events](FrameType, const Bytes& p) { events->push(p); });
  for (int i = 0; i < 1024; ++i) box->inject_frame(FrameType::Log, 0, {1, 'x'});
  ASSERT_TRUE(eventually([&] { return link->log_queue()->size() == 1024; }, 5s));

  box->set_responder([](const WrittenFrame& f, FakeTransport& t) {
    if (f.type != FrameType::Query) return;
    std::vector<std::uint8_t> burst = *encode(FrameType::CaughtUsage, 0, std::vector<std::uint8_t>{9, 9});
    const auto log = *encode(FrameType::Log, 0, std::vector<std::uint8_t>{1, 'n', 'e', 'w'});
    const auto reply = *encode(FrameType::Reply, f.seq, std::vector<std::uint8_t>{f.payload[0], 0x42});
    burst.insert(burst.end(), log.begin(), log.end());
    burst.insert(burst.end(), reply.begin(), reply.end());
    t.inject(burst);
  });
  auto r = link->query_timeout(2, 2s);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, (Bytes{2, 0x42}));
  ASSERT_TRUE(eventually([&] { return events->try_pop() == Bytes{9, 9}; }, 5s));
  auto q = link->log_queue();
  ASSERT_EQ(q->size(), 1024u);
  std::optional<LogLine> last;
  while (auto line = q->try_pop()) last = std::move(line);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->text, "new");
}

}  // namespace
}  // namespace tavrin
