// Delivery of caught events, on the reader thread: a caught motion, usage
// or traffic frame is decoded and a copy goes to every subscription whose
// filters match it. A malformed frame (short, of an unknown class, with a
// field out of range) is dropped and counted, never delivered half-decoded.
//
// The events of one read travel together: deliver_event decodes each frame
// into the registry's batch, and deliver_batch, run after the read, hands
// each subscription the events it takes in one push, so a read costs one
// registry lock, one queue lock per subscription and at most one wake-up
// per queue, however many frames it held.
//
// Concurrency: both run on the reader thread only; deliver_batch takes the
// registry lock (and under it each queue's lock) and never waits on a
// queue.
#pragma once

#include <cstdint>
#include <span>

#include "link/catch_reg.h"
#include "protocol/frame_type.h"

namespace tavrin {

// Decodes the frame into the registry's batch; nothing is queued yet.
void deliver_event(CatchRegistry& registry, FrameType type, std::span<const std::uint8_t> payload);

// Queues the batch for its subscriptions and wakes their receivers; the
// batch is empty again afterwards. The reader calls it after each read.
void deliver_batch(CatchRegistry& registry);

}  // namespace tavrin
