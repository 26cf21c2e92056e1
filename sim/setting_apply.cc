#include "sim/setting_apply.h"

#include <algorithm>
#include <string>

#include "util/little_endian.h"

namespace tavrin::sim {

namespace {

// The box keeps at most 32 bytes of its name, as its version reply carries.
constexpr std::size_t kNameBytes = 32;

}  // namespace

void apply_setting(BoxConfig& config, std::span<const std::uint8_t> payload) {
  if (payload.empty()) return;
  OptionValues& o = config.options;
  const std::size_t n = payload.size();
  switch (payload[0]) {
    case 0:  // imperfect-clone opt-in
      if (n >= 2) o.imperfect.allowed = payload[1] != 0;
      break;
    case 1:  // movement riding, milliseconds (0: none)
      if (n >= 3) o.movement_riding_ms = read_le16(payload, 1);
      break;
    case 2:  // emit pacing: mode, value, optional value
      if (n >= 6) {
        o.emit_pace.mode = payload[1];
        o.emit_pace.value = read_le16(payload, 2);
        o.emit_pace.optional_value = read_le16(payload, 4);
      }
      break;
    case 3:  // the name; the bare id clears it
      config.name.assign(payload.begin() + 1,
                         payload.begin() + 1 + static_cast<std::ptrdiff_t>(
                                                   std::min(n - 1, kNameBytes)));
      break;
    case 4:  // bearing: milliseconds, mode
      if (n >= 4) {
        o.bearing.ms = read_le16(payload, 1);
        o.bearing.mode = payload[3];
      }
      break;
    case 5:  // render: mode, flag
      if (n >= 3) {
        o.render.mode = payload[1];
        o.render.flag3 = payload[2] != 0;
      }
      break;
    case 6:  // spread
      if (n >= 3) o.spread.value16 = read_le16(payload, 1);
      break;
    default:
      break;
  }
}

}  // namespace tavrin::sim
