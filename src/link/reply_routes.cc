#include "link/reply_routes.h"

#include <utility>

#include "link/correlation.h"
#include "link/frame_dispatch.h"
#include "link/hello.h"
#include "link/restart_watch.h"
#include "link/transport_slot.h"

namespace tavrin {

void install_reply_routes(FrameDispatch& dispatch, std::shared_ptr<PendingMap> pending,
                          std::shared_ptr<RestartWatch> watch,
                          std::shared_ptr<TransportSlot> slot) {
  const auto route = [pending = std::move(pending), watch = std::move(watch),
                      slot = std::move(slot)](FrameType type, std::uint8_t seq, Bytes&& payload) {
    if (is_hello(type, seq, payload)) {
      watch->note_hello(payload, *slot);
      return;
    }
    watch->mark_seen();
    (void)pending->deliver(type, seq, payload);
  };
  dispatch.on(FrameType::Reply, route);
  dispatch.on(FrameType::TransferReply, route);
}

}  // namespace tavrin
