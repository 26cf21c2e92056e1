#include "link/catch_delivery.h"

#include <mutex>

#include "protocol/caught_event.h"

namespace tavrin {

void deliver_event(CatchRegistry& registry, FrameType type, std::span<const std::uint8_t> payload) {
  const auto event = decode_caught_event(type, payload);
  if (!event) {
    registry.malformed.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::lock_guard lock(registry.mu);
  registry.reg.deliver(*event, registry.to_wake);
}

void wake_receivers(CatchRegistry& registry) {
  std::vector<std::shared_ptr<CatchQueue>> queues;
  {
    std::lock_guard lock(registry.mu);
    if (registry.to_wake.empty()) return;
    queues.swap(registry.to_wake);
  }
  for (const auto& q : queues) q->wake_receivers();
}

}  // namespace tavrin
