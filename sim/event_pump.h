// EventPump: makes the box emit caught events as a steady stream, at a
// chosen rate or as fast as the carrier takes them, on a thread of its
// own, until stopped. The box sends only what its catch table takes.
//
// Concurrency: stop() and the accessors may be called from any thread; the
// destructor stops and joins the thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/box.h"

namespace tavrin::sim {

class EventPump {
 public:
  // make(i) builds the i-th event (i counts from 0); `per_second` 0 means
  // as fast as the box's carrier accepts them.
  EventPump(std::shared_ptr<Box> box, double per_second,
            std::function<CatchEvent(std::uint64_t)> make);
  ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  void stop();
  // Events made so far, and how many the box's table took.
  std::uint64_t made() const { return made_.load(); }
  std::uint64_t sent() const { return sent_.load(); }

 private:
  void run();

  // Events per write when pumping as fast as the carrier takes them, and
  // at most per write when catching up with a rate.
  static constexpr std::size_t kBurst = 16;
  static constexpr std::size_t kMaxBurst = 256;

  std::shared_ptr<Box> box_;
  double per_second_;
  std::function<CatchEvent(std::uint64_t)> make_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_
  std::atomic<std::uint64_t> made_{0};
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

}  // namespace tavrin::sim
