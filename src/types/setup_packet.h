// The standard 8-byte USB setup packet of a control transfer.
#pragma once

#include <array>
#include <cstdint>

namespace tavrin {

struct SetupPacket {
  // Bit 7 set: device-to-host (an IN request).
  std::uint8_t request_type = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  // wLength: the bytes of the data stage.
  std::uint16_t length = 0;

  static constexpr std::uint8_t kDirectionIn = 0x80;
  static constexpr std::size_t kWireSize = 8;

  bool is_in() const { return (request_type & kDirectionIn) != 0; }

  // USB order: request type, request, then value, index and length
  // little-endian.
  std::array<std::uint8_t, kWireSize> wire() const {
    return {request_type,
            request,
            static_cast<std::uint8_t>(value & 0xFF),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(index & 0xFF),
            static_cast<std::uint8_t>(index >> 8),
            static_cast<std::uint8_t>(length & 0xFF),
            static_cast<std::uint8_t>(length >> 8)};
  }

  friend bool operator==(const SetupPacket&, const SetupPacket&) = default;
};

}  // namespace tavrin
