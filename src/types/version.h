// What the box reports about itself in its version reply.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavrin {

struct Version {
  std::uint8_t proto = 0;                        // protocol version the box speaks
  std::array<std::uint8_t, 3> version_bytes{};  // firmware version, as sent
  std::array<std::uint8_t, 6> mac{};            // the box's MAC address, as sent
  std::string name;                             // UTF-8, invalid sequences replaced

  // The MAC as 12 lower-case hexadecimal digits in byte order, no separators.
  std::string mac_hex() const;

  bool operator==(const Version&) const = default;
};

}  // namespace tavrin
