// Catch classes: what a catch filter selects. Input classes (0 to 3) arrive
// from the box decoded; traffic classes (4 to 11) arrive as packets with
// their bytes. The number is the byte used on the wire and in C records.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrin {

enum class CatchClass : std::uint8_t {
  Button = 0,
  Key = 1,
  Media = 2,
  Axis = 3,
  HidIn = 4,
  HidOut = 5,
  VendorInterrupt = 6,
  VendorBulk = 7,
  Control = 8,
  Emit = 9,
  Bus = 10,
  ClipTransfer = 11,
};

inline constexpr std::uint8_t raw(CatchClass c) { return static_cast<std::uint8_t>(c); }

// The byte that stands for "every class" where a class is optional.
inline constexpr std::uint8_t kEveryClassByte = 255;

// The class numbered `value`, or nothing for a value above 11.
inline constexpr std::optional<CatchClass> catch_class_from_raw(std::uint8_t value) {
  if (value > raw(CatchClass::ClipTransfer)) return std::nullopt;
  return static_cast<CatchClass>(value);
}

inline constexpr bool is_input(CatchClass c) { return raw(c) <= raw(CatchClass::Axis); }
inline constexpr bool is_traffic(CatchClass c) { return !is_input(c); }

// The class's name, as error messages print it.
inline constexpr std::string_view to_string(CatchClass c) {
  switch (c) {
    case CatchClass::Button: return "Button";
    case CatchClass::Key: return "Key";
    case CatchClass::Media: return "Media";
    case CatchClass::Axis: return "Axis";
    case CatchClass::HidIn: return "HidIn";
    case CatchClass::HidOut: return "HidOut";
    case CatchClass::VendorInterrupt: return "VendorInterrupt";
    case CatchClass::VendorBulk: return "VendorBulk";
    case CatchClass::Control: return "Control";
    case CatchClass::Emit: return "Emit";
    case CatchClass::Bus: return "Bus";
    case CatchClass::ClipTransfer: return "ClipTransfer";
  }
  return "Unknown";
}

}  // namespace tavrin
