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
  const auto due = [&](std::uint64_t i) {
    return start + std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(static_cast<double>(i) / per_second_));
  };
  for (std::uint64_t i = 0;;) {
    // Flat out, frames leave in bursts of kBurst, one write each: a write
    // per frame would spend the simulator's time on system calls rather
    // than on the line. At a rate, each event has its own due time from
    // the start, and every event due by the time the thread wakes leaves
    // in one burst, so the rate holds however late the wake-ups come.
    std::size_t burst = kBurst;
    if (per_second_ > 0) {
      std::unique_lock lock(mutex_);
      if (wake_.wait_until(lock, due(i), [this] { return stopping_; })) return;
      const auto now = Clock::now();
      burst = 1;
      while (burst < kMaxBurst && due(i + burst) <= now) ++burst;
    } else {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    const std::uint64_t first = i;
    sent_.fetch_add(box_->emit_burst(burst, [&](std::size_t k) { return make_(first + k); }));
    made_.fetch_add(burst);
    i += burst;
  }
}

}  // namespace tavrin::sim
