#include "protocol/locks_reply.h"

#include "util/little_endian.h"

namespace tavrin {

namespace {

constexpr std::size_t kLocksHeaderSize = 2;
constexpr std::size_t kLockEntrySize = 6;

bool names_something(TargetKey key, std::uint8_t direction) {
  if (direction > raw(Direction::Against)) return false;
  // An axis is class 3 with its number; anything else must be a usage
  // class, with a single id or 0xFFFF for all of it.
  if (key.cls == kAxisClass) return key.id <= raw(Axis::Pan);
  return class_from_raw(key.cls).has_value();
}

}  // namespace

std::optional<Locks> parse_locks(std::span<const std::uint8_t> payload) {
  if (payload.size() < kLocksHeaderSize) return std::nullopt;
  const std::size_t count = payload[1];
  if (payload.size() < kLocksHeaderSize + count * kLockEntrySize) return std::nullopt;
  Locks locks;
  locks.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kLocksHeaderSize + i * kLockEntrySize;
    const TargetKey key{payload[at], read_le16(payload, at + 1)};
    const std::uint8_t direction = payload[at + 3];
    if (!names_something(key, direction)) continue;
    locks.entries.push_back(LockEntry{key, static_cast<Direction>(direction),
                                      static_cast<std::int16_t>(read_le16(payload, at + 4))});
  }
  return locks;
}

}  // namespace tavrin
