// Link: catch subscriptions and the box's catch table.
#include <utility>

#include "link/catch_sync.h"
#include "link/held_change.h"
#include "link/link.h"
#include "link/link_inner.h"
#include "protocol/caught_event.h"

namespace tavrin {

namespace {

// Sends the catch-table frames that turn `old_table` into `new_table`; the
// first failed write ends it with that error.
Status send_table_change(const Link& link, const FilterSet& old_table,
                         const FilterSet& new_table) {
  for (const Bytes& payload : catch_sync_payloads(old_table, new_table)) {
    TAVRIN_TRY(link.send(FrameType::CatchEntry, payload));
  }
  return {};
}

// Removes the subscription from the registry; the merged table without it.
FilterSet remove_sub(CatchRegistry& registry, std::uint64_t id) {
  MutexLock lock(registry.mu);
  registry.reg.remove(id);
  return registry.reg.effective();
}

// Records `new_table` as the table the box should hold.
auto record_table(const FilterSet& new_table) {
  return [&new_table](DesiredState& d) {
    d.catch_table().store(new_table);
    return kKeepRecorded;
  };
}

}  // namespace

Result<CatchSubscription> Link::catch_subscribe(FilterSet filters) const {
  const ReassertGuard guard(reassert_lock());
  CatchRegistry& registry = *inner_->catches;
  CatchSubscription sub{std::make_shared<CatchQueue>(kCatchQueueCapacity),
                        registry.next_id.fetch_add(1, std::memory_order_relaxed) + 1,
                        std::make_shared<DroppedCounter>(0)};
  FilterSet old_table;
  FilterSet new_table;
  {
    MutexLock lock(registry.mu);
    old_table = registry.reg.effective();
    registry.reg.add(CatchSub{sub.id, std::move(filters), sub.queue, sub.dropped});
    new_table = registry.reg.effective();
    if (new_table.size() > kCatchTableCapacity) {
      registry.reg.remove(sub.id);
      return Error::catch_table_full(new_table.size(), kCatchTableCapacity);
    }
  }
  Status synced = change_held(
      *this, guard,
      [&](DesiredState& d) {
        d.catch_table().store(new_table);
        return [&old_table](DesiredState& back) { back.catch_table().store(old_table); };
      },
      [&] { return send_table_change(*this, old_table, new_table); });
  if (!synced) {
    // The subscription goes again, and so, best effort, does whatever part
    // of the change reached the box.
    const FilterSet back = remove_sub(registry, sub.id);
    (void)send_table_change(*this, new_table, back);
    return std::move(synced).error();
  }
  return sub;
}

void Link::catch_unsubscribe(std::uint64_t id) const {
  const ReassertGuard guard(reassert_lock());
  const FilterSet old_table = catch_effective();
  const FilterSet new_table = remove_sub(*inner_->catches, id);
  // Write errors are dropped: the table stays recorded without it.
  (void)change_held(*this, guard, record_table(new_table),
                    [&] { return send_table_change(*this, old_table, new_table); });
}

void Link::catch_disconnect_all_locked() const {
  {
    CatchRegistry& registry = *inner_->catches;
    MutexLock lock(registry.mu);
    registry.reg.remove_all();
  }
  desired()->catch_table().clear();
  (void)send(FrameType::CatchEntry, blanket_removal_payload());
}

FilterSet Link::catch_effective() const {
  CatchRegistry& registry = *inner_->catches;
  MutexLock lock(registry.mu);
  return registry.reg.effective();
}

std::uint64_t Link::malformed_caught_frames() const {
  return inner_->catches->malformed.load(std::memory_order_relaxed);
}

}  // namespace tavrin
