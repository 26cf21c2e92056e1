// The link's log queue: the newest 1024 lines the box logged, shared by
// every log stream of the link (each line goes to one reader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "types/log.h"
#include "util/bounded_queue.h"

namespace tavrin {

class FrameDispatch;

using LogQueue = BoundedQueue<LogLine>;

inline constexpr std::size_t kLogQueueCapacity = 1024;

namespace logs {

// The line a FrameType::Log payload carries: level byte (above 4 read as
// 2), then text (invalid UTF-8 replaced). An empty payload is level 2 with
// no text.
LogLine line_from_payload(std::span<const std::uint8_t> payload);

// Queues the line; when the queue is full the oldest line makes room.
// Nothing counts dropped lines.
void push(LogQueue& queue, LogLine line);

// Registers the reader's handler for FrameType::Log: each frame becomes a
// line pushed into `queue` (never blocking: a full queue drops its oldest).
void install(FrameDispatch& dispatch, std::shared_ptr<LogQueue> queue);

}  // namespace logs
}  // namespace tavrin
