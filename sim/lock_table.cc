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
  if (cls != kAxisClass) scale = scale < kPass ? 0 : kPass;

  if (cls == 0 && id == kWholeClass) {
    std::erase_if(rows_, [](const auto& row) { return row.first.first == 0; });
    for (std::uint16_t b = 0; b < button_count; ++b) set({0, b}, direction, scale);
    return true;
  }
  set({cls, id}, direction, scale);
  return true;
}

void LockTable::set(Key key, std::uint8_t direction, std::int16_t scale) {
  Row& row = rows_[key];
  if (direction == kBoth) {
    row.slot[0] = row.slot[1] = scale;
    row.slot[2] = row.slot[3] = kPass;
  } else {
    row.slot[direction - 1] = scale;
  }
  if (row.passes()) rows_.erase(key);
}

std::vector<LockTable::Entry> LockTable::entries() const {
  std::vector<Entry> out;
  for (const auto& [key, row] : rows_) {
    const auto& s = row.slot;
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
    const auto scale = static_cast<std::uint16_t>(e.scale);
    out.insert(out.end(),
               {e.cls, static_cast<std::uint8_t>(e.id & 0xFF), static_cast<std::uint8_t>(e.id >> 8),
                e.direction, static_cast<std::uint8_t>(scale & 0xFF),
                static_cast<std::uint8_t>(scale >> 8)});
  }
  return out;
}

}  // namespace tavrin::sim
