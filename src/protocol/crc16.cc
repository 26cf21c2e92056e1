#include "protocol/crc16.h"

#include <array>

namespace tavrin {

namespace {

constexpr std::size_t kSlices = 8;
using Tables = std::array<std::array<std::uint16_t, 256>, kSlices>;

// tables[0] is the usual byte table. tables[k][x] is the checksum register
// after byte x followed by k zero bytes, starting from 0; it lets the loop
// below fold eight bytes per step instead of one (same result, several times
// faster on long payloads).
constexpr Tables make_tables() {
  Tables t{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
    }
    t[0][i] = crc;
  }
  for (std::size_t k = 1; k < kSlices; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const std::uint16_t prev = t[k - 1][i];
      t[k][i] = static_cast<std::uint16_t>((prev << 8) ^ t[0][prev >> 8]);
    }
  }
  return t;
}

constexpr Tables kTables = make_tables();

inline std::uint16_t update_byte(std::uint16_t crc, std::uint8_t b) {
  return static_cast<std::uint16_t>((crc << 8) ^ kTables[0][((crc >> 8) ^ b) & 0xFF]);
}

}  // namespace

std::uint16_t crc16_update(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  while (n >= kSlices) {
    // The register's two bytes combine with the first two data bytes; every
    // byte then contributes its table entry shifted past the bytes after it.
    const std::uint8_t b0 = static_cast<std::uint8_t>(p[0] ^ (crc >> 8));
    const std::uint8_t b1 = static_cast<std::uint8_t>(p[1] ^ (crc & 0xFF));
    crc = static_cast<std::uint16_t>(kTables[7][b0] ^ kTables[6][b1] ^ kTables[5][p[2]] ^
                                     kTables[4][p[3]] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^
                                     kTables[1][p[6]] ^ kTables[0][p[7]]);
    p += kSlices;
    n -= kSlices;
  }
  while (n-- > 0) crc = update_byte(crc, *p++);
  return crc;
}

}  // namespace tavrin
