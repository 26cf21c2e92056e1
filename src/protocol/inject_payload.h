// Payloads of the injection frames: usage injection (FrameType::Inject)
// and relative motion (FrameType::Motion).
#pragma once

#include <array>
#include <cstdint>

#include "types/action.h"
#include "types/motion.h"
#include "types/motion_flags.h"
#include "types/usage.h"
#include "util/bytes.h"

namespace tavrin {

// Class, id little-endian, action.
std::array<std::uint8_t, 4> inject_payload(Usage usage, Action action);

// Cursor: [0, dx, dy, flags] (6 bytes); wheel and pan: [1 or 2, delta,
// flags] (4 bytes). Deltas little-endian and signed.
Bytes motion_payload(const Motion& motion, MotionTiming timing, PendingMotion pending);

}  // namespace tavrin
