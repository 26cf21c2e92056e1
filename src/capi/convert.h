// Conversions shared by the C records: copying text into a fixed-size
// char array.
//
// Pure functions; call them from any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tavrin::capi {

// Copies `text` into dst[0..size): at most size - 1 bytes are kept, a NUL
// follows them, and every byte after it is zero, so no stale memory leaks
// into the record. Nothing is written when size is 0.
inline void copy_text(char* dst, std::size_t size, std::string_view text) {
  if (size == 0) return;
  const std::size_t kept = std::min(text.size(), size - 1);
  std::memcpy(dst, text.data(), kept);
  std::memset(dst + kept, 0, size - kept);
}

// A flag argument, taken as a byte: callers in other languages may pass any
// byte, and a C++ bool holding one other than 0 or 1 is undefined; any
// non-zero byte means on.
inline bool flag_arg(std::uint8_t byte) { return byte != 0; }

template <std::size_t N>
void copy_text(char (&dst)[N], std::string_view text) {
  copy_text(dst, N, text);
}

}  // namespace tavrin::capi
