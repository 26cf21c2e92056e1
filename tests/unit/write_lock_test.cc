// The link's write lock (TimedMutex): exclusion, a deadline that gives up,
// and the hand-over to a waiter that is still waiting when another gave up.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "link/write.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

TEST(LinkWriteLock, ExcludesEveryOtherHolder) {
  WriteLock lock;
  long counter = 0;  // plain: only the lock keeps the increments apart
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        if (!lock.try_lock_until(deadline_after(5s))) {
          ADD_FAILURE() << "a free lock was not taken within 5 s";
          return;
        }
        ++counter;
        lock.unlock();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4 * 20000);
}

TEST(LinkWriteLock, GivesUpAtTheDeadlineWhileHeld) {
  WriteLock lock;
  lock.lock();
  const auto start = SteadyClock::now();
  bool taken = true;
  std::thread waiter([&] { taken = lock.try_lock_until(start + 50ms); });
  waiter.join();
  EXPECT_FALSE(taken);
  EXPECT_GE(SteadyClock::now() - start, 50ms);
  lock.unlock();
  // Free again, also after a waiter gave up on it.
  if (lock.try_lock_until(SteadyClock::now())) {
    lock.unlock();
  } else {
    ADD_FAILURE() << "the lock stayed taken after its holder released it";
  }
}

// One waiter gives up while a second still waits; the release must still
// reach the second at once rather than leave it to its own deadline.
TEST(LinkWriteLock, ReleaseReachesAWaiterAfterAnotherGaveUp) {
  WriteLock lock;
  lock.lock();
  bool short_taken = false;
  std::thread short_waiter([&] {
    if (!lock.try_lock_until(deadline_after(30ms))) return;
    short_taken = true;
    lock.unlock();
  });
  bool long_taken = false;
  Instant long_got{};
  std::thread long_waiter([&] {
    if (!lock.try_lock_until(deadline_after(10s))) return;
    long_taken = true;
    long_got = SteadyClock::now();
    lock.unlock();
  });
  short_waiter.join();
  EXPECT_FALSE(short_taken);
  std::this_thread::sleep_for(20ms);
  const auto released = SteadyClock::now();
  lock.unlock();
  long_waiter.join();
  EXPECT_TRUE(long_taken);
  EXPECT_LT(long_got - released, 2s);
}

}  // namespace
}  // namespace tavrin
