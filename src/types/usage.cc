#include "types/usage.h"

#include <fmt/format.h>

namespace tavrin {

std::optional<std::vector<Usage>> Usage::decode_list(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return std::nullopt;
  const std::size_t count = payload[0];
  if (payload.size() < 1 + count * kWireSize) return std::nullopt;
  std::vector<Usage> usages;
  usages.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 1 + i * kWireSize;
    const auto cls = class_from_raw(payload[at]);
    if (!cls) return std::nullopt;
    const auto id = static_cast<std::uint16_t>(payload[at + 1] | (payload[at + 2] << 8));
    usages.push_back({*cls, id});
  }
  return usages;
}

std::string to_string(const Usage& usage) {
  return fmt::format("Usage {{ class: {}, id: {} }}", to_string(usage.cls), usage.id);
}

}  // namespace tavrin
