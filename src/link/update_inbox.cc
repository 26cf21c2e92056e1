/*
 * Takes in update-status payloads from the reader through the handler that install registers. It
 * counts each payload that is pushed out or refused, and clear empties both the queue and the
 * stored list.
 */
#include "link/update_inbox.h"

#include <utility>

#include "link/frame_dispatch.h"
#include "link/restart_watch.h"

namespace tavrin {

bool UpdateInbox::offer(Bytes payload) {
  switch (queue_.push(std::move(payload))) {
    case PushOutcome::Queued:
      return true;
    case PushOutcome::DroppedOldest:
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return true;
    case PushOutcome::Closed:
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
  }
  // Reached only for a value outside the listed outcomes.
  return false;
}

std::size_t UpdateInbox::clear() {
  stored_.clear();
  return queue_.clear();
}

void UpdateInbox::install(FrameDispatch& dispatch, std::shared_ptr<UpdateInbox> inbox,
                          std::shared_ptr<RestartWatch> watch) {
  dispatch.on(FrameType::UpdateStatus,
              [inbox = std::move(inbox), watch = std::move(watch)](FrameType, std::uint8_t,
                                                                   Bytes&& payload) {
                // The box counts as having answered before the payload is offered, even when the
                // offer is refused after close.
                watch->mark_seen();
                (void)inbox->offer(std::move(payload));
              });
}

}  // namespace tavrin
