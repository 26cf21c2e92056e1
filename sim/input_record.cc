#include "sim/input_record.h"

namespace tavrin::sim {

namespace {

std::int16_t signed16(std::span<const std::uint8_t> p, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[at] | p[at + 1] << 8));
}

}  // namespace

void InputRecord::inject(std::span<const std::uint8_t> payload) {
  if (payload.size() < 4 || payload[0] > 2 || payload[3] > 2) return;
  const std::pair<std::uint8_t, std::uint16_t> key{
      payload[0], static_cast<std::uint16_t>(payload[1] | payload[2] << 8)};
  if (payload[3] == 0) {
    overrides_.erase(key);
  } else {
    overrides_[key] = payload[3];
  }
}

void InputRecord::move(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return;
  switch (payload[0]) {
    case 0:
      if (payload.size() < 6) return;
      motion_.dx += signed16(payload, 1);
      motion_.dy += signed16(payload, 3);
      break;
    case 1:
      if (payload.size() < 4) return;
      motion_.wheel += signed16(payload, 1);
      break;
    case 2:
      if (payload.size() < 4) return;
      motion_.pan += signed16(payload, 1);
      break;
    default: return;
  }
  ++motion_.frames;
}

void InputRecord::clear() {
  overrides_.clear();
  motion_ = MotionTotals{};
}

}  // namespace tavrin::sim
