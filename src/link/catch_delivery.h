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
#include <memory>
#include <span>
#include <vector>

#include "link/catch_reg.h"
#include "protocol/frame_type.h"

namespace tavrin {

// Queues the event for its subscriptions; their receivers wake at the next
// wake_receivers().
void deliver_event(CatchRegistry& registry, FrameType type, std::span<const std::uint8_t> payload);

// Wakes the receivers of every queue given events since the last call. The
// reader calls it after each read, so the frames of one read wake each
// receiver once, however many they were.
void wake_receivers(CatchRegistry& registry);

}  // namespace tavrin
