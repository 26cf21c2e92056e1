// The keys under which the service records what clients set on the box:
// the same identities the box and the library use to replace an entry.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <tuple>

#include "ledger.h"
#include "tavrin.h"

namespace tavrind {

// A lock as the box's table keys it: class 0 to 2 a usage class (id 0xFFFF
// the whole class), class 3 an axis (id the axis number).
struct LockKey {
  std::uint8_t cls = 0;
  std::uint16_t id = 0;
  std::uint8_t direction = 0;
  auto operator<=>(const LockKey&) const = default;
};

inline constexpr std::uint8_t kAxisClass = 3;
inline constexpr std::uint16_t kWholeClass = 0xFFFF;
inline constexpr std::int16_t kPass = 100;

// A transform's (source, dest) pair, each as (target, usage class, id).
struct TransformKey {
  std::array<std::uint8_t, 6> source{};
  std::array<std::uint8_t, 6> dest{};
  auto operator<=>(const TransformKey&) const = default;
};

inline std::array<std::uint8_t, 6> target_bytes(const TavrinLockTarget& t) {
  return {t.target,
          t.usage.usage_class,
          static_cast<std::uint8_t>(t.usage.id & 0xFF),
          static_cast<std::uint8_t>(t.usage.id >> 8),
          0,
          0};
}

inline TransformKey transform_key(const TavrinTransform& t) {
  return {target_bytes(t.source), target_bytes(t.dest)};
}

struct TransformValue {
  TavrinTransform record{};
  bool operator==(const TransformValue& o) const {
    return std::memcmp(&record, &o.record, sizeof record) == 0;
  }
};

// A rewrite rule's identity: (class, id, direction, match, mask).
struct RewriteKey {
  std::uint8_t cls = 0;
  std::uint16_t id = 0;
  std::uint8_t direction = 0;
  std::uint16_t match_len = 0;
  std::array<std::uint8_t, 16> match{};
  std::array<std::uint8_t, 16> mask{};
  auto operator<=>(const RewriteKey&) const = default;
};

inline RewriteKey rewrite_key(const TavrinRewriteRule& r) {
  RewriteKey k{r.rewrite_class, r.id, r.direction, r.match_len, {}, {}};
  std::memcpy(k.match.data(), r.match, sizeof r.match);
  std::memcpy(k.mask.data(), r.mask, sizeof r.mask);
  return k;
}

struct RewriteValue {
  TavrinRewriteRule record{};
  bool operator==(const RewriteValue& o) const {
    return std::memcmp(&record, &o.record, sizeof record) == 0;
  }
};

using LockLedger = Ledger<LockKey, std::int16_t>;
using TransformLedger = Ledger<TransformKey, TransformValue>;
using RewriteLedger = Ledger<RewriteKey, RewriteValue>;

}  // namespace tavrind
