// A usage: one button, key or media control of the cloned device, named by
// its class and id. The same numbers travel on the wire and in C records.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "types/enum_traits.h"

namespace tavrin {

enum class Class : std::uint8_t {
  Button = 0,
  Key = 1,
  Media = 2,
};

// "Button", "Key" or "Media", as error messages print it.
template <>
struct EnumTraits<Class> {
  static constexpr std::array<EnumName<Class>, 3> kNames = {{
      {Class::Button, "Button"},
      {Class::Key, "Key"},
      {Class::Media, "Media"},
  }};
};

inline constexpr auto class_from_raw = from_raw<Class>;

// The largest id a caller may give for a class. The core carries any 16-bit
// id; this bound is enforced only where a C record is converted.
inline constexpr std::uint16_t max_caller_id(Class c) {
  return c == Class::Media ? std::uint16_t{0xFFFF} : std::uint16_t{0xFF};
}

struct Usage {
  Class cls = Class::Button;
  std::uint16_t id = 0;

  static constexpr Usage button(std::uint16_t id) { return {Class::Button, id}; }
  static constexpr Usage key(std::uint16_t id) { return {Class::Key, id}; }
  static constexpr Usage media(std::uint16_t id) { return {Class::Media, id}; }

  // Ordered by class, then id.
  friend constexpr auto operator<=>(const Usage&, const Usage&) = default;

  // Wire form: class byte, then the id little-endian.
  static constexpr std::size_t kWireSize = 3;
  std::array<std::uint8_t, kWireSize> wire() const {
    return {raw(cls), static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8)};
  }

  // Reads a counted list: a count byte N, then N usages in wire form. Fails
  // (no list at all) on empty input, a truncated entry or a class byte above
  // 2. A count of 0 gives an empty list; bytes after the last entry are
  // ignored.
  static std::optional<std::vector<Usage>> decode_list(std::span<const std::uint8_t> payload);
};

// "Usage { class: Button, id: 3 }": the class name and the id in decimal.
std::string to_string(const Usage& usage);

}  // namespace tavrin
