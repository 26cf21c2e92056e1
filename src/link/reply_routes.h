// The reader's handlers for the box's replies: query replies and control
// transfer replies go to the pending map (after marking that the box
// answered); a hello (a version reply with sequence byte 0) goes to the
// restart watch instead and never completes a query.
#pragma once

#include <memory>

namespace tavrin {

class FrameDispatch;
class PendingMap;
class RestartWatch;
class TransportSlot;

void install_reply_routes(FrameDispatch& dispatch, std::shared_ptr<PendingMap> pending,
                          std::shared_ptr<RestartWatch> watch, std::shared_ptr<TransportSlot> slot);

}  // namespace tavrin
