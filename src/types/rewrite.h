// Rewrite rules: what the box does with USB packets of one traffic class
// that match a byte pattern. A rule's identity is (class, id, direction,
// match, mask); its action, offset and payload are its content.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "types/direction.h"

namespace tavrin {

// The box's limits.
inline constexpr std::size_t kMaxRewriteRules = 32;
inline constexpr std::size_t kRewritePoolBytes = 2048;
inline constexpr std::size_t kMaxRewriteMatch = 16;

// The traffic class a rule applies to; the numbers are those of the traffic
// catch classes.
enum class RewriteClass : std::uint8_t {
  HidIn = 4,
  HidOut = 5,
  VendorInterrupt = 6,
  VendorBulk = 7,
  Control = 8,
  Emit = 9,
  Any = 255,
};

inline constexpr std::uint8_t raw(RewriteClass c) { return static_cast<std::uint8_t>(c); }

// The class numbered `value`: 4 to 9 or 255; nothing for any other value.
inline constexpr std::optional<RewriteClass> rewrite_class_from_raw(std::uint8_t value) {
  if ((value >= raw(RewriteClass::HidIn) && value <= raw(RewriteClass::Emit)) ||
      value == raw(RewriteClass::Any)) {
    return static_cast<RewriteClass>(value);
  }
  return std::nullopt;
}

inline constexpr std::string_view to_string(RewriteClass c) {
  switch (c) {
    case RewriteClass::HidIn: return "HidIn";
    case RewriteClass::HidOut: return "HidOut";
    case RewriteClass::VendorInterrupt: return "VendorInterrupt";
    case RewriteClass::VendorBulk: return "VendorBulk";
    case RewriteClass::Control: return "Control";
    case RewriteClass::Emit: return "Emit";
    case RewriteClass::Any: return "Any";
  }
  return "Unknown";
}

enum class RewriteAction : std::uint8_t {
  Pass = 0,
  Drop = 1,
  Patch = 2,
  Replace = 3,
  Answer = 4,
  Stall = 5,
  Nak = 6,
  ReplyPatch = 7,
  ReplyReplace = 8,
};

inline constexpr std::uint8_t raw(RewriteAction a) { return static_cast<std::uint8_t>(a); }

// The action numbered `value`, or nothing for a value above 8.
inline constexpr std::optional<RewriteAction> rewrite_action_from_raw(std::uint8_t value) {
  if (value > raw(RewriteAction::ReplyReplace)) return std::nullopt;
  return static_cast<RewriteAction>(value);
}

inline constexpr std::string_view to_string(RewriteAction a) {
  switch (a) {
    case RewriteAction::Pass: return "Pass";
    case RewriteAction::Drop: return "Drop";
    case RewriteAction::Patch: return "Patch";
    case RewriteAction::Replace: return "Replace";
    case RewriteAction::Answer: return "Answer";
    case RewriteAction::Stall: return "Stall";
    case RewriteAction::Nak: return "Nak";
    case RewriteAction::ReplyPatch: return "ReplyPatch";
    case RewriteAction::ReplyReplace: return "ReplyReplace";
  }
  return "Unknown";
}

// Whether a rule of class `cls` may take `action`: Pass, Patch and Replace
// go everywhere; Drop everywhere but Control and Any; the answering and
// reply actions only on Control.
bool action_allowed_on(RewriteAction action, RewriteClass cls);

// The identity of a rule.
struct RewriteKey {
  RewriteClass cls = RewriteClass::Any;
  std::uint16_t id = 0;
  Direction direction = Direction::Both;
  std::vector<std::uint8_t> match;
  std::vector<std::uint8_t> mask;

  friend bool operator==(const RewriteKey&, const RewriteKey&) = default;
};

// A rule as the caller gives it.
struct RewriteRule {
  RewriteClass cls = RewriteClass::Any;
  std::uint16_t id = 0;
  Direction direction = Direction::Both;
  RewriteAction action = RewriteAction::Pass;
  std::uint16_t offset = 0;  // where a patch starts
  std::vector<std::uint8_t> match;
  std::vector<std::uint8_t> mask;
  std::vector<std::uint8_t> payload;

  RewriteKey key() const { return {cls, id, direction, match, mask}; }

  friend bool operator==(const RewriteRule&, const RewriteRule&) = default;
};

// A rule as the host records it for re-sending: the same fields.
struct StoredRewrite {
  RewriteClass cls = RewriteClass::Any;
  std::uint16_t id = 0;
  Direction direction = Direction::Both;
  RewriteAction action = RewriteAction::Pass;
  std::uint16_t offset = 0;
  std::vector<std::uint8_t> match;
  std::vector<std::uint8_t> mask;
  std::vector<std::uint8_t> payload;

  RewriteKey key() const { return {cls, id, direction, match, mask}; }
  // True when this rule has `k` as its identity (cheaper than key() == k).
  bool has_key(const RewriteKey& k) const {
    return cls == k.cls && id == k.id && direction == k.direction && match == k.match &&
           mask == k.mask;
  }

  friend bool operator==(const StoredRewrite&, const StoredRewrite&) = default;
};

}  // namespace tavrin
