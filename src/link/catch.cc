// Link: catch subscriptions and the box's catch table.
#include <mutex>
#include <utility>

#include "link/catch_sync.h"
#include "link/link.h"
#include "link/link_inner.h"
#include "protocol/caught_event.h"

namespace tavrin {

Result<CatchSubscription> Link::catch_subscribe(FilterSet filters) const {
  const auto guard = reassert_guard();
  CatchRegistry& registry = *inner_->catches;
  CatchSubscription sub{std::make_shared<CatchQueue>(kCatchQueueCapacity),
                        registry.next_id.fetch_add(1, std::memory_order_relaxed) + 1,
                        std::make_shared<DroppedCounter>(0)};
  FilterSet old_table;
  FilterSet new_table;
  {
    std::lock_guard lock(registry.mu);
    old_table = registry.reg.effective();
    registry.reg.add(CatchSub{sub.id, std::move(filters), sub.queue, sub.dropped});
    new_table = registry.reg.effective();
    if (new_table.size() > kCatchTableCapacity) {
      registry.reg.remove(sub.id);
      return Error::catch_table_full(new_table.size(), kCatchTableCapacity);
    }
  }
  desired()->catch_table().store(new_table);
  Status synced = catch_sync(old_table, new_table);
  if (!synced) {
    const FilterSet back = detach_sub(sub.id);
    // Best effort: undo whatever part of the change reached the box.
    (void)catch_sync(new_table, back);
    return std::move(synced).error();
  }
  return sub;
}

void Link::catch_unsubscribe(std::uint64_t id) const {
  const auto guard = reassert_guard();
  FilterSet old_table = catch_effective();
  const FilterSet new_table = detach_sub(id);
  (void)catch_sync(old_table, new_table);
}

FilterSet Link::detach_sub(std::uint64_t id) const {
  FilterSet table;
  {
    CatchRegistry& registry = *inner_->catches;
    std::lock_guard lock(registry.mu);
    registry.reg.remove(id);
    table = registry.reg.effective();
  }
  desired()->catch_table().store(table);
  return table;
}

Status Link::catch_sync(const FilterSet& old_table, const FilterSet& new_table) const {
  for (const Bytes& payload : catch_sync_payloads(old_table, new_table)) {
    TAVRIN_TRY(send(FrameType::CatchEntry, payload));
  }
  return {};
}

void Link::catch_disconnect_all_locked() const {
  {
    CatchRegistry& registry = *inner_->catches;
    std::lock_guard lock(registry.mu);
    registry.reg.remove_all();
  }
  desired()->catch_table().clear();
  (void)send(FrameType::CatchEntry, blanket_removal_payload());
}

FilterSet Link::catch_effective() const {
  CatchRegistry& registry = *inner_->catches;
  std::lock_guard lock(registry.mu);
  return registry.reg.effective();
}

std::uint64_t Link::malformed_caught_frames() const {
  return inner_->catches->malformed.load(std::memory_order_relaxed);
}

}  // namespace tavrin
