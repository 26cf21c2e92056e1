// FrameDispatch: which consumer receives each frame type the reader
// decodes. Each feature registers its own handler (replies and hellos,
// logs, update answers, caught events) while the link is built, before the
// reader starts; the reader then hands every frame to the handler of its
// type. Types without a handler (host-to-box types echoed back) are
// dropped.
//
// A handler runs on the reader thread and must never block it: it may take
// a short lock and offer to a bounded queue, dropping when that is full,
// nothing more.
//
// Concurrency: on() is called only while the link is built, before the
// reader thread starts (the thread's start orders those writes before its
// reads); dispatch() runs on the reader thread alone. A consumer that
// comes and goes later registers a handler that forwards to a slot of its
// own (see CaughtFrames).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "protocol/frame_type.h"
#include "util/bytes.h"

namespace tavrin {

class FrameDispatch {
 public:
  using Handler = std::function<void(FrameType type, std::uint8_t seq, Bytes&& payload)>;

  // Makes `handler` the consumer of `type`, replacing any earlier one.
  void on(FrameType type, Handler handler);

  // Hands the frame to its type's handler; drops it when there is none.
  // Returns whether a handler took it.
  bool dispatch(FrameType type, std::uint8_t seq, Bytes&& payload) const;

  bool handles(FrameType type) const;

 private:
  std::array<Handler, 256> handlers_;
};

}  // namespace tavrin
