#include "util/utf8.h"

namespace tavrin {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence that starts at bytes[at], or 0 when
// none starts there. `consumed` is set to the length of the maximal prefix
// of a well-formed sequence (at least 1), which is what one replacement
// character stands for.
std::size_t valid_sequence_at(std::span<const std::uint8_t> bytes, std::size_t at,
                              std::size_t& consumed) {
  const std::uint8_t lead = bytes[at];
  consumed = 1;
  if (lead < 0x80) return 1;

  std::size_t length;
  std::uint8_t second_lo = 0x80;
  std::uint8_t second_hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_lo = 0xA0;  // overlong
    if (lead == 0xED) second_hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_lo = 0x90;  // overlong
    if (lead == 0xF4) second_hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }

  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return 0;
    const std::uint8_t b = bytes[at + i];
    const std::uint8_t lo = i == 1 ? second_lo : std::uint8_t{0x80};
    const std::uint8_t hi = i == 1 ? second_hi : std::uint8_t{0xBF};
    if (b < lo || b > hi) return 0;
    consumed = i + 1;
  }
  return length;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t length = valid_sequence_at(bytes, at, consumed);
    if (length == 0) {
      out += kReplacement;
      at += consumed;
    } else {
      out.append(reinterpret_cast<const char*>(bytes.data() + at), length);
      at += length;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  const auto bytes = as_bytes(text);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t length = valid_sequence_at(bytes, at, consumed);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace tavrin
