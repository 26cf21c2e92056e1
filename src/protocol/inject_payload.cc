#include "protocol/inject_payload.h"

#include "util/little_endian.h"

namespace tavrin {

std::array<std::uint8_t, 4> inject_payload(Usage usage, Action action) {
  const auto u = usage.wire();
  return {u[0], u[1], u[2], raw(action)};
}

Bytes motion_payload(const Motion& motion, MotionTiming timing, PendingMotion pending) {
  Bytes out{raw(motion.kind)};
  if (motion.kind == MotionKind::Cursor) {
    append_le16(out, static_cast<std::uint16_t>(motion.dx));
    append_le16(out, static_cast<std::uint16_t>(motion.dy));
  } else {
    append_le16(out, static_cast<std::uint16_t>(motion.delta));
  }
  out.push_back(motion_flags(timing, pending));
  return out;
}

}  // namespace tavrin
