#include "link/caught_frames.h"

#include <utility>

#include "link/frame_dispatch.h"

namespace tavrin {

void CaughtFrames::set(Consumer consumer) {
  auto fresh = std::make_shared<const Consumer>(std::move(consumer));
  MutexLock lock(mu_);
  consumer_ = std::move(fresh);
}

void CaughtFrames::clear() {
  std::shared_ptr<const Consumer> old;  // goes after the lock is released
  MutexLock lock(mu_);
  old = std::exchange(consumer_, nullptr);
}

bool CaughtFrames::has_consumer() const {
  MutexLock lock(mu_);
  return consumer_ != nullptr;
}

void CaughtFrames::deliver(FrameType type, const Bytes& payload) const {
  std::shared_ptr<const Consumer> c;
  {
    MutexLock lock(mu_);
    c = consumer_;
  }
  if (c && *c) (*c)(type, payload);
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
