/*
 * Holds the one consumer of caught frames behind a version counter. set() and clear() swap the
 * shared consumer under the lock and bump the version, and deliver() reloads its private copy only
 * when the version has moved.
 */
#include "link/caught_frames.h"

#include <utility>

#include "link/frame_dispatch.h"

namespace tavrin {

void CaughtFrames::set(Consumer consumer) {
  // Built before locking, so the allocation happens outside the lock.
  auto fresh = std::make_shared<const Consumer>(std::move(consumer));
  MutexLock lock(mu_);
  consumer_ = std::move(fresh);
  version_.fetch_add(1, std::memory_order_release);
}

void CaughtFrames::clear() {
  // Declared before the lock guard, so it is destroyed after unlocking and the consumer's last
  // release runs without the lock held.
  std::shared_ptr<const Consumer> old;  // goes after the lock is released
  MutexLock lock(mu_);
  old = std::exchange(consumer_, nullptr);
  version_.fetch_add(1, std::memory_order_release);
}

bool CaughtFrames::has_consumer() const {
  MutexLock lock(mu_);
  return consumer_ != nullptr;
}

void CaughtFrames::deliver(FrameType type, const Bytes& payload) const {
  const std::uint64_t version = version_.load(std::memory_order_acquire);
  if (version != seen_version_) {
    MutexLock lock(mu_);
    seen_ = consumer_;
    seen_version_ = version;
  }
  // Checks both that there is a consumer and that the function it holds is not empty.
  if (seen_ && *seen_) (*seen_)(type, payload);
}

void CaughtFrames::install(FrameDispatch& dispatch, std::shared_ptr<CaughtFrames> slot) {
  const auto handler = [slot = std::move(slot)](FrameType type, std::uint8_t, Bytes&& payload) {
    slot->deliver(type, payload);
  };
  dispatch.on(FrameType::CaughtMotion, handler);
  dispatch.on(FrameType::CaughtUsage, handler);
  dispatch.on(FrameType::CaughtTraffic, handler);
}

}  // namespace tavrin
