// Delivery of caught events, on the reader thread: a caught motion, usage
// or traffic frame is decoded and a copy goes to every subscription whose
// filters match it. A malformed frame (short, of an unknown class, with a
// field out of range) is dropped and counted, never delivered half-decoded.
//
// Concurrency: deliver_event runs on the reader thread; it takes only the
// registry lock and never waits on a queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "link/catch_reg.h"
#include "protocol/frame_type.h"

namespace tavrin {

void deliver_event(CatchRegistry& registry, FrameType type, std::span<const std::uint8_t> payload);

}  // namespace tavrin
