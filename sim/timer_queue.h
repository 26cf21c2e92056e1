// Runs tasks at later instants on a thread of its own, started on the first
// post. The box uses it to send replies late.
//
// Concurrency: post_after() and cancel_all() may be called from any thread.
// Tasks run one at a time on the timer thread, without the queue's lock
// held, so a task may take other locks. The destructor drops tasks not yet
// due and joins the thread; it must not run on the timer thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace tavrin::sim {

class TimerQueue {
 public:
  using Clock = std::chrono::steady_clock;

  TimerQueue() = default;
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;
  ~TimerQueue();

  void post_after(std::chrono::milliseconds delay, std::function<void()> task);
  // Drops every task not yet started.
  void cancel_all();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tavrin::sim
