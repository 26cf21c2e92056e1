// Bounded drop-oldest queue, unbounded channel and one-slot channel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "util/bounded_queue.h"
#include "util/channel.h"
#include "util/deadline.h"
#include "util/one_slot.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Capacity 3 with five pushes: pushes 4 and 5 each report DroppedOldest and push out the front
// value, so 1 and then 2 are lost and 3, 4, 5 remain in FIFO order. The size never grows past the
// capacity.
TEST(BoundedQueue, KeepsTheNewestValuesWhenFull) {
  BoundedQueue<int> q(3);
  EXPECT_EQ(q.push(1), PushOutcome::Queued);
  EXPECT_EQ(q.push(2), PushOutcome::Queued);
  EXPECT_EQ(q.push(3), PushOutcome::Queued);
  EXPECT_EQ(q.push(4), PushOutcome::DroppedOldest);
  EXPECT_EQ(q.push(5), PushOutcome::DroppedOldest);
  EXPECT_EQ(q.size(), 3u);
  EXPECT_EQ(q.try_pop(), 3);
  EXPECT_EQ(q.try_pop(), 4);
  EXPECT_EQ(q.try_pop(), 5);
  EXPECT_EQ(q.try_pop(), std::nullopt);
}

TEST(BoundedQueue, TimedPopReportsTimeoutWhenEmpty) {
  BoundedQueue<int> q(4);
  // The start time is taken before the call so that the elapsed check covers the whole wait of
  // pop_for.
  const auto t0 = SteadyClock::now();
  auto r = q.pop_for(30ms);
  EXPECT_TRUE(r.timed_out());
  // A timed pop on an empty queue must wait the full 30 ms and not return early.
  EXPECT_GE(SteadyClock::now() - t0, 30ms);
  // A deadline already in the past reports a timeout at once instead of blocking.
  EXPECT_TRUE(q.pop_until(SteadyClock::now() - 1s).timed_out());
}

TEST(BoundedQueue, CloseDrainsThenDisconnects) {
  BoundedQueue<int> q(4);
  q.push(7);
  // After close, pushes are refused with Closed, but values already queued still come out; only a
  // drained closed queue reports disconnected, and then even a one-hour timed pop returns at once.
  q.close();
  EXPECT_EQ(q.push(8), PushOutcome::Closed);
  auto first = q.pop();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, 7);
  EXPECT_TRUE(q.pop().disconnected());
  EXPECT_TRUE(q.pop_for(1h).disconnected());
}

TEST(BoundedQueue, CloseWakesEveryBlockedReceiver) {
  BoundedQueue<int> q(4);
  std::vector<std::future<bool>> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(std::async(std::launch::async, [&] { return q.pop().disconnected(); }));
  }
  // The sleep gives all three receivers time to block in pop, so the one close below must wake
  // every waiter, not just one.
  std::this_thread::sleep_for(20ms);
  q.close();
  for (auto& w : waiters) {
    // The 5 s bound turns a receiver left asleep into a failure instead of a hung test.
    ASSERT_EQ(w.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(w.get());
  }
}

TEST(BoundedQueue, HugeTimeoutWaitsWithoutOverflow) {
  BoundedQueue<int> q(1);
  auto waiter = std::async(std::launch::async, [&] {
    // now plus milliseconds::max would overflow the clock; pop_for must treat it as an endless
    // wait, as deadline_after's saturation to kNoDeadline does.
    return q.pop_for(std::chrono::milliseconds::max());
  });
  std::this_thread::sleep_for(20ms);
  // Still waiting after 20 ms shows the huge timeout was not wrapped into a deadline in the past.
  EXPECT_EQ(waiter.wait_for(0ms), std::future_status::timeout);  // did not return at once
  q.push(1);
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(waiter.get().has_value());
}

// Several producers and consumers: with room for everything, every value
// arrives exactly once; producers are never blocked.
TEST(BoundedQueue, ManyProducersAndConsumersLoseNothingWithRoom) {
  constexpr int kProducers = 4, kPerProducer = 2000;
  // The capacity equals the total of 8000 values, so no push can drop and every push must report
  // Queued.
  BoundedQueue<int> q(kProducers * kPerProducer);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        // Values p * 2000 + i are unique across producers (producer 1, item 5 is 2005), so a
        // repeat in `seen` means a double delivery.
        EXPECT_EQ(q.push(p * kPerProducer + i), PushOutcome::Queued);
      }
    });
  }
  std::mutex seen_mu;
  std::set<int> seen;
  std::vector<std::thread> consumers;
  for (int c = 0; c < 3; ++c) {
    consumers.emplace_back([&] {
      while (true) {
        auto r = q.pop();
        // A result that tests false ends this consumer; after close it arrives only once the queue
        // is drained.
        if (!r) return;
        std::lock_guard lock(seen_mu);
        EXPECT_TRUE(seen.insert(*r).second) << "duplicate " << *r;
      }
    });
  }
  // Close only after every producer has joined, so no push meets Closed; the consumers then drain
  // the rest and exit on disconnect.
  for (auto& t : producers) t.join();
  q.close();
  for (auto& t : consumers) t.join();
  // 8000 distinct values with no duplicate means each value arrived exactly once.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProducers * kPerProducer));
}

// Overflowing producers: whatever a consumer gets from one producer comes
// in the order it was pushed, and drops are reported.
TEST(BoundedQueue, OverflowKeepsPerProducerOrder) {
  // Capacity 8 against 10000 pushes forces many drops.
  BoundedQueue<std::pair<int, int>> q(8);
  std::atomic<int> dropped{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < 2; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < 5000; ++i) {
        if (q.push({p, i}) == PushOutcome::DroppedOldest) ++dropped;
      }
    });
  }
  // last[p] is the highest sequence seen from producer p; it starts at -1 so sequence 0 passes the
  // check.
  std::vector<int> last = {-1, -1};
  int received = 0;
  std::thread consumer([&] {
    while (auto r = q.pop()) {
      // Drops may leave gaps, but the sequence from one producer must strictly increase.
      EXPECT_GT(r->second, last[r->first]);
      last[r->first] = r->second;
      ++received;
    }
  });
  for (auto& t : producers) t.join();
  q.close();
  consumer.join();
  // Each push is either received or reported as dropped, so the two add up to 2 × 5000.
  EXPECT_EQ(received + dropped.load(), 10000);
}

TEST(Channel, UnboundedFifoWithReceiveApi) {
  Channel<int> ch;
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(ch.send(i));
  EXPECT_EQ(ch.size(), 5000u);
  // The channel has no bound: all 5000 sends are accepted and come out in send order.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(ch.try_pop(), i);
  // An open, empty channel times out rather than reporting disconnected.
  EXPECT_TRUE(ch.pop_for(10ms).timed_out());
  ch.send(1);
  ch.send(2);
  // clear returns how many queued values it discarded, here the 2 just sent.
  EXPECT_EQ(ch.clear(), 2u);
  EXPECT_EQ(ch.try_pop(), std::nullopt);
  ch.close();
  EXPECT_FALSE(ch.send(3));
  EXPECT_TRUE(ch.pop().disconnected());
}

TEST(Channel, ReceiverWakesForValueFromAnotherThread) {
  Channel<std::string> ch;
  std::thread sender([&] {
    std::this_thread::sleep_for(20ms);
    ch.send("late");
  });
  // The receiver starts waiting before the send; the 5 s bound far exceeds the 20 ms delay, so
  // only a missed wakeup fails the test.
  auto r = ch.pop_for(5s);
  sender.join();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "late");
}

TEST(OneSlot, DeliversOneValue) {
  auto [tx, rx] = make_one_slot<int>();
  EXPECT_TRUE(tx.send(5));
  // While the first value is still unreceived, a second send is refused.
  EXPECT_FALSE(tx.send(6));  // the slot holds one value only
  auto r = rx.recv_for(1s);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 5);
}

TEST(OneSlot, TimesOutWhileSenderLives) {
  auto [tx, rx] = make_one_slot<int>();
  // With tx still alive, an empty slot is a timeout, not a disconnect.
  EXPECT_TRUE(rx.recv_for(20ms).timed_out());
  EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(OneSlot, DroppingSenderClosesAndWakesReceiver) {
  auto [tx, rx] = make_one_slot<int>();
  // The sender is moved into a unique_ptr so that reset can destroy it at a chosen moment while
  // the receiver, moved into the task, is blocked.
  auto sender = std::make_unique<OneSlotSender<int>>(std::move(tx));
  auto waiter = std::async(std::launch::async, [rx = std::move(rx)]() mutable {
    return rx.recv_for(10s).disconnected();
  });
  std::this_thread::sleep_for(20ms);
  // Destroying the sender must wake the receiver with disconnected long before its 10 s timeout.
  sender.reset();
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
}

TEST(OneSlot, ValueSentBeforeSenderDropsStillArrives) {
  auto [tx, rx] = make_one_slot<int>();
  {
    // `gone` is destroyed at the end of this block, after its send; the stored value must still be
    // delivered rather than a disconnect.
    OneSlotSender<int> gone = std::move(tx);
    gone.send(9);
  }
  auto r = rx.recv_for(1s);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 9);
}

TEST(Deadline, SaturatesInsteadOfOverflowing) {
  // Durations too large to add to now saturate to kNoDeadline instead of overflowing.
  EXPECT_EQ(deadline_after(std::chrono::milliseconds::max()), kNoDeadline);
  EXPECT_EQ(deadline_after(std::chrono::hours::max()), kNoDeadline);
  const auto now = SteadyClock::now();
  EXPECT_EQ(deadline_after(5ms, now), now + 5ms);
  // A negative duration clamps to `now` rather than moving into the past.
  EXPECT_EQ(deadline_after(-5ms, now), now);
}

}  // namespace
}  // namespace tavrin
