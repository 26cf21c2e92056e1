/*
 * Keeps the box's rewrite rules in a vector in insertion order and turns rewrite frames into
 * additions or removals. apply() parses a frame into a Rule, then either removes by identity
 * through find() or passes the rule to add(), which runs every refusal check before it changes the
 * vector. table_reply() and rule_reply() serialize the held rules.
 */
#include "sim/rewrite_rules.h"

#include <algorithm>

#include "util/little_endian.h"

namespace tavrin::sim {

namespace {

constexpr std::uint8_t kTableQuery = 12;
constexpr std::uint8_t kRuleQuery = 13;
constexpr std::uint8_t kAny = 255;
constexpr std::uint8_t kControl = 8;
constexpr std::uint8_t kDrop = 1;
constexpr std::uint8_t kPatch = 2;
constexpr std::uint8_t kReplace = 3;
constexpr std::uint8_t kFirstControlOnly = 4;  // Answer
constexpr std::uint8_t kReplyPatch = 7;
constexpr std::uint8_t kHighestAction = 8;
constexpr std::uint8_t kOut = 2;
constexpr std::size_t kMaxMatch = 16;
constexpr std::size_t kHeader = 9;

bool is_traffic_class(std::uint8_t cls) { return (cls >= 4 && cls <= 9) || cls == kAny; }

// Actions 4 and up are allowed only on Control, and Drop on neither Control nor Any; any other
// action up to 8 fits any class.
bool action_fits(std::uint8_t action, std::uint8_t cls) {
  if (action > kHighestAction) return false;
  if (action >= kFirstControlOnly) return cls == kControl;
  if (action == kDrop) return cls != kControl && cls != kAny;
  return true;
}

bool fits_head(const RewriteRules::Rule& r) {
  // A patch must end within the head: on a non-Control class, an 8-byte patch at offset 60 is
  // refused because 68 exceeds 64.
  const std::size_t head = r.cls == kControl ? 2056 : 64;
  if (r.action == kPatch || r.action == kReplyPatch) return r.offset + r.payload.size() <= head;
  if (r.action == kReplace) return r.payload.size() <= head;
  return true;
}

bool same_identity(const RewriteRules::Rule& a, const RewriteRules::Rule& b) {
  return a.cls == b.cls && a.id == b.id && a.direction == b.direction && a.match == b.match &&
         a.mask == b.mask;
}

// The remove-everything frame is exactly the 9-byte header with class 255, id 0xFFFF and every
// other byte zero. apply() checks for it first, so it clears the table even without the opt-in.
bool is_remove_all(std::span<const std::uint8_t> p) {
  return p.size() == kHeader && p[0] == kAny && read_le16(p, 1) == 0xFFFF &&
         std::all_of(p.begin() + 3, p.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

bool RewriteRules::apply(std::span<const std::uint8_t> payload, bool opted_in) {
  if (payload.size() < kHeader) return false;
  if (is_remove_all(payload)) {
    clear();
    return true;
  }
  // Byte 8 is the match length m. The match and the mask each take m bytes after the header, and
  // the payload takes the rest, so m = 3 needs at least 15 bytes.
  const std::size_t m = payload[8];
  if (payload.size() < kHeader + 2 * m) return false;
  Rule rule;
  rule.cls = payload[0];
  rule.id = read_le16(payload, 1);
  rule.direction = payload[3];
  rule.action = payload[5];
  rule.offset = read_le16(payload, 6);
  const auto at = payload.begin() + static_cast<std::ptrdiff_t>(kHeader);
  rule.match.assign(at, at + static_cast<std::ptrdiff_t>(m));
  rule.mask.assign(at + static_cast<std::ptrdiff_t>(m), at + static_cast<std::ptrdiff_t>(2 * m));
  rule.payload.assign(at + static_cast<std::ptrdiff_t>(2 * m), payload.end());

  // Byte 4 selects removal (0) or addition (1). A removal succeeds even when nothing is held; an
  // addition needs the opt-in.
  switch (payload[4]) {
    case 0:
      if (auto held = find(rule)) rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(*held));
      return true;
    case 1:
      return opted_in && add(std::move(rule));
    default:
      return false;
  }
}

bool RewriteRules::add(Rule rule) {
  if (!is_traffic_class(rule.cls) || !action_fits(rule.action, rule.cls)) return false;
  if (rule.direction > kOut || rule.match.size() > kMaxMatch || !fits_head(rule)) return false;
  const auto held = find(rule);
  // The held rule's payload is left out of the pool count because it is about to be replaced: with
  // 2000 bytes used, 100 of them by the held rule, a 140-byte replacement makes 2040 and fits.
  std::size_t others = pool_used();
  if (held) others -= rules_[*held].payload.size();
  if (others + rule.payload.size() > kPoolBytes) return false;
  if (held) {
    if (rules_[*held] == rule) return true;
    rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(*held));
  } else if (rules_.size() >= kSlots) {
    return false;
  }
  rules_.push_back(std::move(rule));
  return true;
}

std::optional<std::size_t> RewriteRules::find(const Rule& identity) const {
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    if (same_identity(rules_[i], identity)) return i;
  }
  return std::nullopt;
}

std::size_t RewriteRules::pool_used() const {
  std::size_t used = 0;
  for (const Rule& r : rules_) used += r.payload.size();
  return used;
}

std::vector<std::uint8_t> RewriteRules::table_reply(bool opted_in) const {
  std::vector<std::uint8_t> out{kTableQuery, static_cast<std::uint8_t>(opted_in ? 1 : 0),
                                static_cast<std::uint8_t>(kSlots - rules_.size()),
                                static_cast<std::uint8_t>(rules_.size())};
  std::uint32_t pool_offset = 0;
  for (const Rule& r : rules_) {
    out.push_back(r.cls);
    append_le16(out, r.id);
    out.insert(out.end(), {r.direction, r.action, static_cast<std::uint8_t>(r.match.size())});
    // Each payload's offset is the sum of the payload sizes before it, sent as two 16-bit halves,
    // low half first; payloads of 10 and 20 bytes give offsets 0 and 10.
    append_le16(out, static_cast<std::uint16_t>(pool_offset & 0xFFFF));
    append_le16(out, static_cast<std::uint16_t>(pool_offset >> 16));
    append_le16(out, static_cast<std::uint16_t>(r.payload.size()));
    pool_offset += static_cast<std::uint32_t>(r.payload.size());
  }
  return out;
}

std::vector<std::uint8_t> RewriteRules::rule_reply(std::uint8_t index) const {
  std::vector<std::uint8_t> out{kRuleQuery, index};
  if (index >= rules_.size()) return out;
  const Rule& r = rules_[index];
  out.push_back(r.cls);
  append_le16(out, r.id);
  // The byte where apply() read the add or remove choice is always 1 here, because every held rule
  // was added.
  out.insert(out.end(), {r.direction, 1, r.action});
  append_le16(out, r.offset);
  out.push_back(static_cast<std::uint8_t>(r.match.size()));
  out.insert(out.end(), r.match.begin(), r.match.end());
  out.insert(out.end(), r.mask.begin(), r.mask.end());
  out.insert(out.end(), r.payload.begin(), r.payload.end());
  return out;
}

}  // namespace tavrin::sim
