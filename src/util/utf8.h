// UTF-8 checks and lossy decoding of text the box sends.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by
// U+FFFD (EF BF BD). Overlong forms, surrogates and values above U+10FFFF
// are invalid.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

// True when `text` is well-formed UTF-8 by the same rules.
bool is_valid_utf8(std::string_view text);

}  // namespace tavrin
