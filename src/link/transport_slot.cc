/*
 * Holds the shared transport reference behind one lock, and callers copy the pointer out. swap
 * replaces the transport, advances the generation and clears the incompatible marker in one locked
 * step.
 */
#include "link/transport_slot.h"

namespace tavrin {

TransportPtr TransportSlot::current() const {
  MutexLock lock(mu_);
  return transport_;
}

std::pair<TransportPtr, std::uint64_t> TransportSlot::current_with_generation() const {
  MutexLock lock(mu_);
  // Both are read under the lock, so the pair always matches: a swap cannot fall between reading
  // the transport and reading its generation.
  return {transport_, generation_.load(std::memory_order_relaxed)};
}

void TransportSlot::swap(TransportPtr transport) {
  TransportPtr old;
  {
    MutexLock lock(mu_);
    old = std::exchange(transport_, std::move(transport));
    generation_.fetch_add(1, std::memory_order_acq_rel);
    incompatible_.reset();
  }
  // A reader waiting on the old transport moves to the new one now; `old`
  // is released here, outside the lock.
  if (old) old->interrupt_read();
}

TransportSlot::WriteTarget TransportSlot::write_target() const {
  MutexLock lock(mu_);
  // While the slot is marked incompatible, no share of the transport is handed out.
  if (incompatible_) return {incompatible_, nullptr};
  return {std::nullopt, transport_};
}

std::optional<std::uint8_t> TransportSlot::incompatible() const {
  MutexLock lock(mu_);
  return incompatible_;
}

void TransportSlot::mark_incompatible(std::uint8_t version) {
  MutexLock lock(mu_);
  incompatible_ = version;
}

std::optional<std::uint8_t> TransportSlot::take_incompatible() {
  MutexLock lock(mu_);
  return std::exchange(incompatible_, std::nullopt);
}

}  // namespace tavrin
