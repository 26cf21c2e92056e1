#include "sim/event_pump.h"

#include <chrono>

namespace tavrin::sim {

EventPump::EventPump(std::shared_ptr<Box> box, double per_second,
                     std::function<CatchEvent(std::uint64_t)> make)
    : box_(std::move(box)), per_second_(per_second), make_(std::move(make)) {
  thread_ = std::thread([this] { run(); });
}

EventPump::~EventPump() {
  stop();
  if (thread_.joinable()) thread_.join();
}

void EventPump::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

void EventPump::run() {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (std::uint64_t i = 0;; ++i) {
    if (per_second_ > 0) {
      // Each event has its own due time from the start, so the rate holds
      // on average however the waits fall.
      const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(static_cast<double>(i) / per_second_));
      std::unique_lock lock(mutex_);
      if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
    } else {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    if (box_->emit(make_(i))) sent_.fetch_add(1);
    made_.fetch_add(1);
  }
}

}  // namespace tavrin::sim
