// The simulator's timer queue: tasks run after their delay, in order, and a
// queue destroyed or cleared while its thread waits for a task's instant
// neither runs the task nor touches the dropped entry (the address
// sanitizer build catches a read of the freed key).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/timer_queue.h"

namespace tavrin::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(TimerQueue, TasksRunInOrderOfTheirInstants) {
  TimerQueue queue;
  std::mutex mutex;
  std::vector<int> order;
  std::promise<void> done;
  queue.post_after(60ms, [&] {
    std::lock_guard lock(mutex);
    order.push_back(2);
    done.set_value();
  });
  queue.post_after(10ms, [&] {
    std::lock_guard lock(mutex);
    order.push_back(1);
  });
  ASSERT_EQ(done.get_future().wait_for(2s), std::future_status::ready);
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(TimerQueue, DestroyingWithATaskPendingDropsItAndReturnsPromptly) {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  auto queue = std::make_unique<TimerQueue>();
  // One task that runs, so the timer thread is surely waiting on the second
  // task's instant when the queue goes.
  std::promise<void> started;
  queue->post_after(0ms, [&] { started.set_value(); });
  ASSERT_EQ(started.get_future().wait_for(2s), std::future_status::ready);
  queue->post_after(10s, [ran] { ran->store(true); });
  std::this_thread::sleep_for(20ms);  // let the thread block in its timed wait
  const auto before = Clock::now();
  queue.reset();
  EXPECT_LT(Clock::now() - before, 500ms);
  EXPECT_FALSE(ran->load());
}

TEST(TimerQueue, CancelAllWhileWaitingDropsTheTaskAndLaterPostsStillRun) {
  TimerQueue queue;
  std::atomic<bool> dropped_ran{false};
  queue.post_after(200ms, [&] { dropped_ran = true; });
  std::this_thread::sleep_for(20ms);  // the thread now waits for 200 ms
  queue.cancel_all();
  std::promise<void> later;
  queue.post_after(10ms, [&] { later.set_value(); });
  ASSERT_EQ(later.get_future().wait_for(2s), std::future_status::ready);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(dropped_ran.load());
}

}  // namespace
}  // namespace tavrin::sim
