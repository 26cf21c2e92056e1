/*
 * Decodes lock frame payloads into per-(class, id) rows of four scales and answers the locks
 * query. apply() checks and normalises a payload, then either rewrites all button rows through
 * set_all_buttons() or changes one row through set(). A row that returns to all-pass is erased, so
 * rows_ holds only rows that lock something. entries() folds each row into a Both entry or
 * per-direction entries, and reply() serialises them up to kMaxReplyEntries.
 */
#include "sim/lock_table.h"

#include <algorithm>

namespace tavrin::sim {

namespace {

constexpr std::uint8_t kAxisClass = 3;
constexpr std::uint16_t kWholeClass = 0xFFFF;
constexpr std::uint8_t kBoth = 0;
constexpr std::uint8_t kHighestDirection = 4;
constexpr std::int16_t kPass = 100;
constexpr std::uint8_t kLocksQuery = 6;

// Classes 0 to 2 accept any id, class 3 accepts only ids 0 to 3, and any class above 3 names no
// row.
bool names_row(std::uint8_t cls, std::uint16_t id) {
  if (cls == kAxisClass) return id <= 3;
  return cls < kAxisClass;
}

}  // namespace

bool LockTable::Row::passes() const {
  return std::all_of(std::begin(slot), std::end(slot), [](std::int16_t s) { return s == kPass; });
}

bool LockTable::apply(std::span<const std::uint8_t> payload, std::uint8_t button_count) {
  if (payload.size() < 6) return false;
  const std::uint8_t cls = payload[0];
  const auto id = static_cast<std::uint16_t>(payload[1] | payload[2] << 8);
  const std::uint8_t direction = payload[3];
  auto scale = static_cast<std::int16_t>(payload[4] | payload[5] << 8);
  if (!names_row(cls, id) || direction > kHighestDirection) return false;
  // A non-axis scale is one bit: 40 becomes 0, while 100 or 250 becomes 100. Axis scales keep
  // their value, negative ones included.
  if (cls != kAxisClass) scale = scale < kPass ? 0 : kPass;

  if (cls == 0 && id == kWholeClass) {
    set_all_buttons(direction, scale, button_count);
    return true;
  }
  // The button rows no longer all copy one row.
  if (cls == 0) button_blanket_.reset();
  set({cls, id}, direction, scale);
  return true;
}

void LockTable::Row::set(std::uint8_t direction, std::int16_t scale) {
  // Both sets Positive and Negative and puts With and Against back to pass. Directions 1 to 4 pick
  // slots 0 to 3.
  if (direction == kBoth) {
    slot[0] = slot[1] = scale;
    slot[2] = slot[3] = kPass;
  } else {
    slot[direction - 1] = scale;
  }
}

void LockTable::set(Key key, std::uint8_t direction, std::int16_t scale) {
  Row& row = rows_[key];
  row.set(direction, scale);
  if (row.passes()) rows_.erase(key);
}

void LockTable::set_all_buttons(std::uint8_t direction, std::int16_t scale,
                                std::uint8_t button_count) {
  // Starting from the previous blanket lets successive all-buttons locks with different directions
  // build up in one row.
  Row all = button_blanket_.value_or(Row{});
  all.set(direction, scale);
  // Every class 0 row is erased, single-button ones included, before the blanket is copied into
  // ids 0 to button_count - 1.
  std::erase_if(rows_, [](const auto& row) { return row.first.first == 0; });
  button_blanket_.reset();
  if (all.passes()) return;
  button_blanket_ = all;
  for (std::uint16_t b = 0; b < button_count; ++b) rows_[{0, b}] = all;
}

std::vector<LockTable::Entry> LockTable::entries() const {
  std::vector<Entry> out;
  for (const auto& [key, row] : rows_) {
    const auto& s = row.slot;
    // Example: slots {0, 0, 100, 100} give one Both entry with scale 0, while {0, 100, 100, 100}
    // give one Positive entry.
    if (s[2] == kPass && s[3] == kPass && s[0] == s[1]) {
      out.push_back({key.first, key.second, kBoth, s[0]});
      continue;
    }
    for (std::uint8_t i = 0; i < 4; ++i) {
      if (s[i] != kPass)
        out.push_back({key.first, key.second, static_cast<std::uint8_t>(i + 1), s[i]});
    }
  }
  return out;
}

std::vector<std::uint8_t> LockTable::reply() const {
  std::vector<Entry> all = entries();
  if (all.size() > kMaxReplyEntries) all.resize(kMaxReplyEntries);
  std::vector<std::uint8_t> out{kLocksQuery, static_cast<std::uint8_t>(all.size())};
  for (const Entry& e : all) {
    // A negative scale travels as its two's-complement 16-bit pattern, low byte first.
    const auto scale = static_cast<std::uint16_t>(e.scale);
    out.insert(out.end(),
               {e.cls, static_cast<std::uint8_t>(e.id & 0xFF), static_cast<std::uint8_t>(e.id >> 8),
                e.direction, static_cast<std::uint8_t>(scale & 0xFF),
                static_cast<std::uint8_t>(scale >> 8)});
  }
  return out;
}

}  // namespace tavrin::sim
