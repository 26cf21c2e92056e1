#include "link/catch_delivery.h"


#include "protocol/caught_event.h"

namespace tavrin {

void deliver_event(CatchRegistry& registry, FrameType type, std::span<const std::uint8_t> payload) {
  const auto event = decode_caught_event(type, payload);
  if (!event) {
    registry.malformed.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  MutexLock lock(registry.mu);
  registry.reg.deliver(*event, registry.to_wake);
  if (!registry.to_wake.empty()) registry.wake_due.store(true, std::memory_order_relaxed);
}

void wake_receivers(CatchRegistry& registry) {
  if (!registry.wake_due.exchange(false, std::memory_order_relaxed)) return;
  {
    MutexLock lock(registry.mu);
    registry.waking.swap(registry.to_wake);
  }
  for (const auto& q : registry.waking) q->wake_receivers();
  registry.waking.clear();
}

}  // namespace tavrin
