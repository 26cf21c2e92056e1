#include "link/correlation.h"

#include <utility>

namespace tavrin {

Registration PendingMap::register_entry(std::atomic<std::uint8_t>& seq_counter,
                                        FrameType reply_type, std::uint8_t expected_byte0) {
  const std::uint64_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
  auto [tx, rx] = make_one_slot<Bytes>();
  std::optional<PendingEntry> evicted;  // released after the lock
  std::uint8_t seq = 0;
  {
    std::lock_guard lock(mu_);
    bool found = false;
    for (int tries = 0; tries < 256 && !found; ++tries) {
      seq = seq_counter.fetch_add(1, std::memory_order_relaxed);
      found = seq != 0 && !entries_[seq].has_value();
    }
    if (!found) {
      do {
        seq = seq_counter.fetch_add(1, std::memory_order_relaxed);
      } while (seq == 0);
      evicted = std::move(entries_[seq]);
      entries_[seq].reset();
      --count_;
    }
    entries_[seq] = PendingEntry{id, std::move(tx), reply_type, expected_byte0};
    ++count_;
  }
  return Registration{id, seq, std::move(rx)};
}

bool PendingMap::deliver(FrameType type, std::uint8_t seq, Bytes&& payload) {
  std::optional<PendingEntry> taken;
  {
    std::lock_guard lock(mu_);
    auto& slot = entries_[seq];
    if (!slot || slot->reply_type != type || payload.empty() ||
        payload[0] != slot->expected_byte0) {
      return false;
    }
    taken = std::move(slot);
    slot.reset();
    --count_;
  }
  // The waiter is woken only now: woken under the lock, it would at once
  // block on it again when it registers its next query.
  taken->reply.send(std::move(payload));
  return true;
}

bool PendingMap::cancel(std::uint8_t seq, std::uint64_t id) {
  std::optional<PendingEntry> removed;
  std::lock_guard lock(mu_);
  auto& slot = entries_[seq];
  if (!slot || slot->id != id) return false;
  removed = std::move(slot);
  slot.reset();
  --count_;
  return true;
}

std::size_t PendingMap::size() const {
  std::lock_guard lock(mu_);
  return count_;
}

}  // namespace tavrin
