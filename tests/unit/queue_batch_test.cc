// Caught events travelling a read at a time: the ring behind the bounded
// queue, pushing a batch under one lock, the registry handing each
// subscription its part of a read, and the reader's slot for caught frames
// following a replaced consumer.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <ranges>
#include <string>
#include <vector>

#include "link/catch_delivery.h"
#include "link/catch_reg.h"
#include "link/caught_frames.h"
#include "protocol/caught_event.h"
#include "util/bounded_queue.h"
#include "util/ring.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

template <class T>
std::vector<T> drain(BoundedQueue<T>& q) {
  std::vector<T> out;
  while (auto v = q.try_pop()) out.push_back(std::move(*v));
  return out;
}

TEST(Ring, KeepsOrderWhenItGrowsWhileWrapped) {
  detail::Ring<int> r(20);
  for (int i = 1; i <= 6; ++i) r.push_back(i);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.pop_front(), i);
  // 4, 5, 6 sit in the middle of the first array; these wrap and then
  // outgrow it.
  for (int i = 7; i <= 23; ++i) r.push_back(i);
  EXPECT_TRUE(r.full());
  EXPECT_EQ(r.size(), 20u);
  for (int i = 4; i <= 23; ++i) ASSERT_EQ(r.pop_front(), i);
  EXPECT_TRUE(r.empty());
  r.push_back(99);
  r.push_back(100);
  r.clear();
  EXPECT_TRUE(r.empty());
  r.push_back(7);
  EXPECT_EQ(r.pop_front(), 7);
}

// A batch leaves the queue exactly as the same values pushed one by one
// would, and reports the drops those pushes would have reported.
TEST(BoundedQueueBatch, PushAllMatchesSinglePushes) {
  struct Case {
    std::size_t capacity;
    int queued_before;
    int batch;
  };
  for (const Case c : {Case{4, 0, 3}, Case{4, 0, 4}, Case{4, 2, 5}, Case{4, 4, 1},
                       Case{3, 1, 10}, Case{256, 250, 53}}) {
    SCOPED_TRACE(::testing::Message() << c.capacity << " " << c.queued_before << " " << c.batch);
    BoundedQueue<int> single(c.capacity);
    BoundedQueue<int> batched(c.capacity);
    for (int i = 0; i < c.queued_before; ++i) {
      single.push(i);
      batched.push(i);
    }
    std::vector<int> values;
    std::size_t drops = 0;
    for (int i = 0; i < c.batch; ++i) {
      values.push_back(1000 + i);
      if (single.push(1000 + i) == PushOutcome::DroppedOldest) ++drops;
    }
    const BatchOutcome out = batched.push_all(values);
    EXPECT_FALSE(out.closed);
    EXPECT_EQ(out.queued, static_cast<std::size_t>(c.batch));
    EXPECT_EQ(out.dropped, drops);
    EXPECT_EQ(drain(batched), drain(single));
  }
}

TEST(BoundedQueueBatch, PushAllToAClosedQueueDiscardsTheBatch) {
  BoundedQueue<int> q(4);
  q.push(1);
  q.close();
  const std::vector<int> values{2, 3};
  const BatchOutcome out = q.push_all(values);
  EXPECT_TRUE(out.closed);
  EXPECT_EQ(out.queued, 0u);
  EXPECT_EQ(drain(q), std::vector<int>{1});
}

TEST(BoundedQueueBatch, PushAllCopiesReferencesAndMovesRvalues) {
  BoundedQueue<std::shared_ptr<int>> q(8);
  std::vector<std::shared_ptr<int>> values{std::make_shared<int>(1), std::make_shared<int>(2)};
  q.push_all(values);
  EXPECT_EQ(values[0].use_count(), 2);  // copied: the queue shares it
  q.push_all(values | std::views::transform([](auto& p) -> std::shared_ptr<int>&& {
               return std::move(p);
             }));
  EXPECT_EQ(values[0], nullptr);  // moved into the queue
  const auto got = drain(q);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(*got[0], 1);
  EXPECT_EQ(*got[3], 2);
  EXPECT_EQ(got[0], got[2]);
}

// One batch reaches every receiver asleep on the queue, not just one.
TEST(BoundedQueueBatch, PushAllWakesEveryBlockedReceiverItCanServe) {
  BoundedQueue<int> q(8);
  std::vector<std::future<Received<int>>> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.push_back(std::async(std::launch::async, [&] { return q.pop_for(10s); }));
  }
  std::this_thread::sleep_for(30ms);  // both asleep (a late one finds the values queued)
  const std::vector<int> values{5, 6};
  q.push_all(values);
  std::vector<int> got;
  for (auto& w : waiters) {
    ASSERT_EQ(w.wait_for(5s), std::future_status::ready);
    auto r = w.get();
    ASSERT_TRUE(r.has_value());
    got.push_back(*r);
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, values);
}

// A value pushed without a wake-up is still found by a receiver that comes
// later; a receiver already asleep is woken by wake_receivers.
TEST(BoundedQueueBatch, QuietPushIsSeenAndWakeReceiversWakesTheSleeper) {
  BoundedQueue<int> q(4);
  q.push_quiet(1);
  EXPECT_EQ(q.pop_for(0ms).take(), 1);
  auto waiter = std::async(std::launch::async, [&] { return q.pop_for(10s); });
  std::this_thread::sleep_for(30ms);
  q.push_quiet(2);
  q.wake_receivers();
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiter.get().take(), 2);
}

// --- the registry -------------------------------------------------------------

CatchEvent motion(std::uint32_t stamp, std::int16_t x = 1) {
  return CatchEvent{stamp, 0, MotionEvent{x, 0, 0, 0}};
}
CatchEvent key_report(std::uint32_t stamp, std::uint16_t key) {
  return CatchEvent{stamp, 0, UsageEvent{Class::Key, Direction::Positive, {Usage::key(key)}}};
}
CatchEvent traffic(std::uint32_t stamp) {
  return CatchEvent{stamp, 1, TrafficEvent{CatchClass::HidIn, 2, Direction::IN, 0, 3, {9, 8, 7}}};
}

struct Sub {
  std::shared_ptr<CatchQueue> queue = std::make_shared<CatchQueue>(kCatchQueueCapacity);
  std::shared_ptr<DroppedCounter> dropped = std::make_shared<DroppedCounter>(0);
};

Sub add_sub(CatchReg& reg, std::uint64_t id, std::vector<CatchFilter> filters) {
  Sub s;
  reg.add(CatchSub{id, collapse(filters), s.queue, s.dropped});
  return s;
}

std::vector<std::uint32_t> stamps(CatchQueue& q) {
  std::vector<std::uint32_t> out;
  while (auto e = q.try_pop()) out.push_back(e->stamp);
  return out;
}

TEST(CatchBatch, EachSubscriptionGetsWhatItTakesInOrder) {
  CatchReg reg;
  const Sub axes = add_sub(reg, 1, {CatchFilter::of_class(CatchClass::Axis)});
  const Sub left = add_sub(reg, 2, {CatchFilter::exact(CatchClass::Axis, 0, Direction::Negative)});
  const Sub keys = add_sub(reg, 3, {CatchFilter::exact(CatchClass::Key, 4)});
  const Sub all = add_sub(reg, 4, {CatchFilter::everything()});
  const std::vector<CatchEvent> sent{motion(1), key_report(2, 30), motion(3, -2), traffic(4),
                                     motion(5, 0)};
  std::vector<CatchEvent> batch = sent;
  std::vector<CatchEvent*> picked;
  reg.deliver_batch(batch, picked);
  EXPECT_EQ(stamps(*axes.queue), (std::vector<std::uint32_t>{1, 3, 5}));
  EXPECT_EQ(stamps(*left.queue), (std::vector<std::uint32_t>{3, 5}));
  EXPECT_EQ(stamps(*keys.queue), (std::vector<std::uint32_t>{2}));  // ids are not compared
  // The last subscription is handed the events themselves; they arrive whole.
  std::vector<CatchEvent> got;
  while (auto e = all.queue->try_pop()) got.push_back(std::move(*e));
  EXPECT_EQ(got, sent);
}

TEST(CatchBatch, FullQueueDropsTheOldestOfTheBatchAndCounts) {
  CatchReg reg;
  const Sub first = add_sub(reg, 1, {CatchFilter::of_class(CatchClass::Axis)});
  const Sub last = add_sub(reg, 2, {CatchFilter::of_class(CatchClass::Axis)});
  std::vector<CatchEvent> batch;
  for (std::uint32_t i = 0; i < 300; ++i) batch.push_back(motion(i));
  std::vector<CatchEvent*> picked;
  reg.deliver_batch(batch, picked);
  for (const Sub* s : {&first, &last}) {
    EXPECT_EQ(s->queue->size(), 256u);
    EXPECT_EQ(s->dropped->load(), 44u);
    EXPECT_EQ(s->queue->try_pop()->stamp, 44u);
  }
}

TEST(CatchBatch, ClosedSubscriptionLosesTheBatchSilently) {
  CatchReg reg;
  const Sub gone = add_sub(reg, 1, {CatchFilter::of_class(CatchClass::Axis)});
  const Sub live = add_sub(reg, 2, {CatchFilter::of_class(CatchClass::Axis)});
  gone.queue->close();
  std::vector<CatchEvent> batch{motion(1), motion(2)};
  std::vector<CatchEvent*> picked;
  reg.deliver_batch(batch, picked);
  EXPECT_EQ(gone.queue->size(), 0u);
  EXPECT_EQ(gone.dropped->load(), 0u);
  EXPECT_EQ(stamps(*live.queue), (std::vector<std::uint32_t>{1, 2}));
}

// The reader decodes each frame into the batch and queues the batch after
// the read: nothing is visible before, everything after, malformed frames
// never.
TEST(CatchBatch, FramesOfOneReadAreQueuedTogetherAfterIt) {
  CatchRegistry registry;
  auto queue = std::make_shared<CatchQueue>(kCatchQueueCapacity);
  registry.reg.add(CatchSub{1, collapse(std::vector{CatchFilter::everything()}), queue,
                            std::make_shared<DroppedCounter>(0)});
  deliver_event(registry, FrameType::CaughtMotion, encode_caught_event(motion(7)));
  deliver_event(registry, FrameType::CaughtTraffic, Bytes(11, 0));  // one byte short
  deliver_event(registry, FrameType::CaughtTraffic, encode_caught_event(traffic(8)));
  EXPECT_EQ(queue->size(), 0u);
  deliver_batch(registry);
  EXPECT_EQ(stamps(*queue), (std::vector<std::uint32_t>{7, 8}));
  EXPECT_EQ(registry.malformed.load(), 1u);
  EXPECT_TRUE(registry.batch.empty());
  deliver_batch(registry);  // an empty read queues nothing
  EXPECT_EQ(queue->size(), 0u);
}

TEST(CaughtFrames, AReplacedConsumerTakesTheNextFrame) {
  CaughtFrames slot;
  std::vector<std::string> seen;
  slot.set([&](FrameType, const Bytes&) { seen.push_back("first"); });
  slot.deliver(FrameType::CaughtMotion, {1});
  slot.set([&](FrameType, const Bytes&) { seen.push_back("second"); });
  slot.deliver(FrameType::CaughtMotion, {1});
  slot.deliver(FrameType::CaughtMotion, {1});
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "second"}));
}

}  // namespace
}  // namespace tavrin
