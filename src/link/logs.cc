/*
 * Turns each Log frame the reader receives into a line of level and text, and pushes it into the
 * shared bounded log queue without blocking the reader.
 */
#include "link/logs.h"

#include <utility>

#include "link/frame_dispatch.h"
#include "util/utf8.h"

namespace tavrin::logs {

namespace {
constexpr std::uint8_t kHighestLevel = 4;
constexpr std::uint8_t kDefaultLevel = 2;
}  // namespace

LogLine line_from_payload(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return LogLine{kDefaultLevel, {}};
  // Only the level byte is range-checked: a payload starting with 7 gives level 2, one starting
  // with 3 keeps level 3.
  const std::uint8_t level = payload[0] <= kHighestLevel ? payload[0] : kDefaultLevel;
  return LogLine{level, utf8_lossy(payload.subspan(1))};
}

void push(LogQueue& queue, LogLine line) { (void)queue.push(std::move(line)); }

void install(FrameDispatch& dispatch, std::shared_ptr<LogQueue> queue) {
  dispatch.on(FrameType::Log, [queue = std::move(queue)](FrameType, std::uint8_t, Bytes&& payload) {
    push(*queue, line_from_payload(payload));
  });
}

}  // namespace tavrin::logs
