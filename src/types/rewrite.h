// Rewrite rules: what the box does with USB packets of one traffic class
// that match a byte pattern. A rule's identity is (class, id, direction,
// match, mask); its action, offset and payload are its content.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "types/direction.h"
#include "types/enum_traits.h"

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

template <>
struct EnumTraits<RewriteClass> {
  static constexpr std::array<EnumName<RewriteClass>, 7> kNames = {{
      {RewriteClass::HidIn, "HidIn"},
      {RewriteClass::HidOut, "HidOut"},
      {RewriteClass::VendorInterrupt, "VendorInterrupt"},
      {RewriteClass::VendorBulk, "VendorBulk"},
      {RewriteClass::Control, "Control"},
      {RewriteClass::Emit, "Emit"},
      {RewriteClass::Any, "Any"},
  }};
};

inline constexpr auto rewrite_class_from_raw = from_raw<RewriteClass>;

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

template <>
struct EnumTraits<RewriteAction> {
  static constexpr std::array<EnumName<RewriteAction>, 9> kNames = {{
      {RewriteAction::Pass, "Pass"},
      {RewriteAction::Drop, "Drop"},
      {RewriteAction::Patch, "Patch"},
      {RewriteAction::Replace, "Replace"},
      {RewriteAction::Answer, "Answer"},
      {RewriteAction::Stall, "Stall"},
      {RewriteAction::Nak, "Nak"},
      {RewriteAction::ReplyPatch, "ReplyPatch"},
      {RewriteAction::ReplyReplace, "ReplyReplace"},
  }};
};

inline constexpr auto rewrite_action_from_raw = from_raw<RewriteAction>;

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
