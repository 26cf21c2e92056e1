// The simulated box's rewrite rules: the packet rewrites the host asked
// for, and its answers to the rule table query (id 12) and the one-rule
// query (id 13).
//
// The box holds at most 32 rules and 2048 payload bytes across them. A
// rule is identified by (class, id, direction, match, mask); setting a held
// identity again replaces it (a rule whose content changed moves to the
// end, an identical one stays where it is). The box refuses, leaving the
// table as it was: any rule while the imperfect-clone opt-in is off; a
// class that is no traffic class; an action above 8 or not allowed on the
// class (Drop not on Control or Any, the answering and reply actions only
// on Control); a direction other than Both, IN or OUT; a match over 16
// bytes; a patch reaching past the packet head it holds (2056 bytes for
// Control, 64 for the others) or a longer replacement; a payload that does
// not fit the pool; a 33rd rule. Removing needs no opt-in.
//
// A plain value: the Box keeps one under its lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrin::sim {

class RewriteRules {
 public:
  struct Rule {
    std::uint8_t cls = 0;
    std::uint16_t id = 0;
    std::uint8_t direction = 0;
    std::uint8_t action = 0;
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> match;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> payload;
    bool operator==(const Rule&) const = default;
  };

  static constexpr std::size_t kSlots = 32;
  static constexpr std::size_t kPoolBytes = 2048;

  // Applies one rewrite frame payload; false when it was refused.
  bool apply(std::span<const std::uint8_t> payload, bool opted_in);
  void clear() { rules_.clear(); }

  const std::vector<Rule>& rules() const { return rules_; }
  std::size_t pool_used() const;
  // [12, flag (opt-in), free slots, N, N entries of 12 bytes: class, id,
  // direction, action, match length, the rule's payload offset in the pool
  // (32 bits), payload length (16 bits)].
  std::vector<std::uint8_t> table_reply(bool opted_in) const;
  // [13, index, class, id, direction, 1, action, offset, M, match, mask,
  // payload]; just [13, index] when no rule has that index.
  std::vector<std::uint8_t> rule_reply(std::uint8_t index) const;

 private:
  bool add(Rule rule);
  std::optional<std::size_t> find(const Rule& identity) const;

  std::vector<Rule> rules_;
};

}  // namespace tavrin::sim
