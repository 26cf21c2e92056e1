/*
 * Feeds caught frames from the reader thread into the registry's batch and then fans that batch
 * out to the subscriptions.
 */
#include "link/catch_delivery.h"

#include "protocol/caught_event.h"

namespace tavrin {

void deliver_event(CatchRegistry& registry, FrameType type, std::span<const std::uint8_t> payload) {
  auto event = decode_caught_event(type, payload);
  // A frame that fails to decode only raises the malformed count.
  if (!event) {
    registry.malformed.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  registry.batch.push_back(std::move(*event));
}

void deliver_batch(CatchRegistry& registry) {
  // An empty batch returns before taking the registry lock.
  if (registry.batch.empty()) return;
  {
    MutexLock lock(registry.mu);
    registry.reg.deliver_batch(registry.batch, registry.picked);
  }
  registry.batch.clear();
}

}  // namespace tavrin
