#include "device/event_stream.h"

namespace tavrin {

EventStream::EventStream(const Link& link, CatchSubscription sub)
    : queue_(std::move(sub.queue)),
      dropped_(std::move(sub.dropped)),
      guard_(std::make_shared<CatchGuard>(link, sub.id)) {}

Result<CatchEvent> EventStream::recv() const {
  auto event = queue_->pop();
  if (!event) return Error::device_disconnected();
  return std::move(*event);
}

std::optional<CatchEvent> EventStream::try_recv() const { return queue_->try_pop(); }

}  // namespace tavrin
