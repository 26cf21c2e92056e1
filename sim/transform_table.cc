/*
 * Keeps the box's transform entries in insertion order, at most one per source-destination pair,
 * and records whether any frame was refused since the last clear. apply() decodes an 8-byte frame
 * and routes it to the remove-everything path, to remove() or to add(), raising the sticky refused
 * flag on any failure. clear() is the only thing that lowers the flag. reply() serializes the flag
 * and the entries.
 */
#include "sim/transform_table.h"

#include <algorithm>

#include "util/little_endian.h"

namespace tavrin::sim {

namespace {

constexpr std::uint8_t kAxisClass = 3;
constexpr std::uint8_t kButtonClass = 0;
constexpr std::uint8_t kRemap = 0;
constexpr std::uint8_t kSwap = 1;
constexpr std::uint8_t kTransformsQuery = 16;

// Classes 0 to 2 accept any id, class 3 accepts ids 0 to 3, and higher classes name nothing.
bool names_field(std::uint8_t cls, std::uint16_t id) {
  if (cls == kAxisClass) return id <= 3;
  return cls < kAxisClass;
}

bool routable(const TransformTable::Entry& e) {
  if (e.source_class == e.dest_class && e.source_id == e.dest_id) return false;
  const bool source_axis = e.source_class == kAxisClass;
  const bool dest_axis = e.dest_class == kAxisClass;
  if (source_axis != dest_axis) return false;
  if (source_axis) return true;
  // Outside the axis class, only a remap whose source is a button can be routed, so a swap between
  // two non-axis fields is refused.
  return e.op == kRemap && e.source_class == kButtonClass;
}

bool clone_has(std::uint8_t cls, std::uint16_t id, std::uint8_t button_count) {
  // Only buttons are checked against the clone: with button_count 5, button ids 0 to 4 pass and 5
  // is refused.
  return cls != kButtonClass || id < button_count;
}

bool same_pair(const TransformTable::Entry& a, const TransformTable::Entry& b) {
  return a.source_class == b.source_class && a.source_id == b.source_id &&
         a.dest_class == b.dest_class && a.dest_id == b.dest_id;
}

// This runs before validation, because the frame's 0xFF class bytes would otherwise fail
// names_field().
bool is_remove_all(std::span<const std::uint8_t> p) {
  return p[0] == 0 && p[1] == 0xFF && read_le16(p, 2) == 0xFFFF && p[4] == 0xFF &&
         read_le16(p, 5) == 0xFFFF && p[7] == 0;
}

}  // namespace

bool TransformTable::apply(std::span<const std::uint8_t> payload, std::uint8_t button_count) {
  if (payload.size() < 8) return false;
  if (is_remove_all(payload)) {
    clear();
    return true;
  }
  const Entry entry{payload[0], payload[1], read_le16(payload, 2), payload[4],
                    read_le16(payload, 5)};
  const bool valid = entry.op <= kSwap && names_field(entry.source_class, entry.source_id) &&
                     names_field(entry.dest_class, entry.dest_id);
  // Removing a valid pair succeeds whether or not it is held, and it never raises the refused
  // flag.
  if (valid && payload[7] == 0) {
    remove(entry);
    return true;
  }
  if (valid && add(entry, button_count)) return true;
  refused_ = true;
  return false;
}

bool TransformTable::add(const Entry& entry, std::uint8_t button_count) {
  if (!routable(entry)) return false;
  if (!clone_has(entry.source_class, entry.source_id, button_count) ||
      !clone_has(entry.dest_class, entry.dest_id, button_count)) {
    return false;
  }
  auto held = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return same_pair(e, entry); });
  if (held != entries_.end()) {
    // Replacing a held pair changes only its op, keeps its position and needs no free slot.
    held->op = entry.op;
    return true;
  }
  if (entries_.size() >= kCapacity) return false;
  entries_.push_back(entry);
  return true;
}

void TransformTable::remove(const Entry& entry) {
  std::erase_if(entries_, [&](const Entry& e) { return same_pair(e, entry); });
}

void TransformTable::clear() {
  entries_.clear();
  refused_ = false;
}

std::vector<std::uint8_t> TransformTable::reply() const {
  std::vector<std::uint8_t> out{kTransformsQuery, static_cast<std::uint8_t>(refused_ ? 1 : 0),
                                static_cast<std::uint8_t>(entries_.size())};
  for (const Entry& e : entries_) {
    out.insert(out.end(), {e.op, e.source_class, static_cast<std::uint8_t>(e.source_id & 0xFF),
                           static_cast<std::uint8_t>(e.source_id >> 8), e.dest_class,
                           static_cast<std::uint8_t>(e.dest_id & 0xFF),
                           static_cast<std::uint8_t>(e.dest_id >> 8)});
  }
  return out;
}

}  // namespace tavrin::sim
