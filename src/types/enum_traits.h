// The plumbing every wire enumeration shares, written once: its byte
// (`raw`), the value a byte names (`from_raw<E>`, nothing for a byte that
// names none) and the name printed in messages (`to_string`).
//
// An enumeration joins by listing its values with their names, in order:
//
//   template <>
//   struct EnumTraits<Axis> {
//     static constexpr std::array<EnumName<Axis>, 4> kNames = {{
//         {Axis::X, "X"}, {Axis::Y, "Y"}, {Axis::Wheel, "Wheel"}, {Axis::Pan, "Pan"}}};
//   };
//
// Pure constexpr functions; call them from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace tavrin {

template <class E>
struct EnumName {
  E value;
  std::string_view name;
};

// Specialised by each wire enumeration with its kNames list.
template <class E>
struct EnumTraits;

template <class E>
concept WireEnum = std::is_enum_v<E> && std::is_same_v<std::underlying_type_t<E>, std::uint8_t> &&
                   requires { EnumTraits<E>::kNames; };

template <WireEnum E>
constexpr std::uint8_t raw(E value) {
  return static_cast<std::uint8_t>(value);
}

// The listed value whose byte is `byte`, or nothing.
template <WireEnum E>
constexpr std::optional<E> from_raw(std::uint8_t byte) {
  for (const EnumName<E>& entry : EnumTraits<E>::kNames) {
    if (raw(entry.value) == byte) return entry.value;
  }
  return std::nullopt;
}

// The listed name of `value`; "Unknown" for a value not listed.
template <WireEnum E>
constexpr std::string_view to_string(E value) {
  for (const EnumName<E>& entry : EnumTraits<E>::kNames) {
    if (entry.value == value) return entry.name;
  }
  return "Unknown";
}

}  // namespace tavrin
