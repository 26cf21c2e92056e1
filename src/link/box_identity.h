// BoxIdentity: how a link recognises its box again after a reconnect.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tavrin {

struct BoxIdentity {
  // USB serial number of the port the session was opened on, when known.
  std::optional<std::string> serial;
  // MAC bytes of the box's version reply.
  std::array<std::uint8_t, 6> mac{};

  bool operator==(const BoxIdentity&) const = default;
};

}  // namespace tavrin
