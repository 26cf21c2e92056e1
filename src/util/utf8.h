// UTF-8 checks and lossy conversion of box text (log lines, names).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

// The bytes as UTF-8 text; each invalid sequence (each maximal ill-formed
// subpart) becomes U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

// True when the text is well-formed UTF-8 (no overlongs, surrogates or
// code points above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace tavrin
