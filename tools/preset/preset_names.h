// The names a preset file uses for targets, directions, groups, rewrite
// classes and actions; the same words tavrinctl takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavrin.h"

namespace tavrin_preset {

// "button:N", "key:N", "media:N", "x", "y", "wheel", "pan".
std::optional<TavrinLockTarget> parse_target(std::string_view text);
std::string target_name(const TavrinLockTarget& target);

std::optional<std::uint8_t> parse_direction(std::string_view text);
const char* direction_name(std::uint8_t direction);

// "cursor", "wheel", "buttons", "keys", "media".
std::optional<std::uint8_t> parse_group(std::string_view text);

std::optional<std::uint8_t> parse_rewrite_class(std::string_view text);
std::string rewrite_class_name(std::uint8_t cls);
std::optional<std::uint8_t> parse_rewrite_action(std::string_view text);
const char* rewrite_action_name(std::uint8_t action);

// Hex digits, two per byte, spaces allowed between bytes.
std::optional<std::string> parse_hex(std::string_view text);
std::string hex(const std::uint8_t* data, std::size_t len);

}  // namespace tavrin_preset
