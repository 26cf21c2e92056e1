/*
 * Works out, from two catch tables, the entry payloads that turn the box's table from the old one
 * into the new one, in the order they must be sent.
 */
#include "link/catch_sync.h"

#include <algorithm>

#include "protocol/caught_event.h"

namespace tavrin {

std::vector<Bytes> catch_sync_payloads(const FilterSet& old_table, const FilterSet& new_table) {
  const auto gone = [&](const FilterKey& key) { return !new_table.contains(key); };
  // True when some entry whose key has no class leaves the table.
  const bool blanket_removal = std::any_of(old_table.begin(), old_table.end(), [&](const auto& e) {
    return !e.first.cls && gone(e.first);
  });
  std::vector<Bytes> out;
  for (const auto& [key, filter] : old_table) {
    // Kept entries need nothing, and a classless entry that goes is covered by the blanket
    // removal.
    if (!gone(key) || (blanket_removal && !key.cls)) continue;
    out.push_back(catch_entry_payload(filter, CatchOp::Remove));
  }
  // The blanket removal empties the box's table, so every new entry is added again.
  if (blanket_removal) {
    out.push_back(blanket_removal_payload());
    for (const auto& [key, filter] : new_table) {
      out.push_back(catch_entry_payload(filter, CatchOp::Add));
    }
    return out;
  }
  for (const auto& [key, filter] : new_table) {
    auto was = old_table.find(key);
    // A kept key is sent again only when its capture changed.
    if (was == old_table.end() || was->second.capture != filter.capture) {
      out.push_back(catch_entry_payload(filter, CatchOp::Add));
    }
  }
  return out;
}

}  // namespace tavrin
