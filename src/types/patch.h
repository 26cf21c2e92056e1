// Descriptor and report patches: what the caller stages on the box, and the
// staged set as the box reports it. Sections, header values, flags and the
// per-patch reported value mean something to the box only; the library
// passes them through.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tavrin {

// Sections 0 to 4 exist.
inline constexpr std::uint8_t kMaxPatchSection = 4;

struct Patch {
  std::uint8_t section = 0;
  std::uint8_t param1 = 0;
  std::uint8_t param2 = 0;
  std::uint16_t param16 = 0;
  std::vector<std::uint8_t> data;

  friend bool operator==(const Patch&, const Patch&) = default;
};

struct PatchEntry {
  std::uint8_t section = 0;
  std::uint8_t param1 = 0;
  std::uint8_t param2 = 0;
  std::uint16_t param16 = 0;
  std::uint16_t value = 0;  // reported by the box per patch

  friend bool operator==(const PatchEntry&, const PatchEntry&) = default;
};

struct PatchSet {
  std::array<bool, 4> flags{};      // bits 0 to 3 of the reply's byte 1
  std::vector<PatchEntry> entries;  // in reply order

  friend bool operator==(const PatchSet&, const PatchSet&) = default;
};

}  // namespace tavrin
