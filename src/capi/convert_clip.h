// Conversions of the clip records: triggers in, status and settings out.
// The from_c functions give nothing for a record out of range, so each
// export can refuse it with its own message.
#pragma once

#include <optional>

#include "tavrin.h"
#include "types/clip_status.h"
#include "types/clip_trigger.h"

namespace tavrin::capi {

// Valid usage, edge 0 to 2, action 0 to 5.
std::optional<ClipTrigger> clip_trigger_from_c(const TavrinClipTrigger& record);
// Class 4 to 11 and direction 0 to 4 (the core checks the rest). The
// action is read only when `with_action` is set (unbinding ignores it and
// the flags). Each array gives min(length, 16) bytes, padded with zeros up
// to a longer length so that the core's length checks see it.
std::optional<ClipPacketTrigger> clip_packet_trigger_from_c(const TavrinClipPacketTrigger& record,
                                                            bool with_action);
TavrinClipPacketTrigger clip_packet_trigger_to_c(const ClipPacketTrigger& trigger);

TavrinClipStatus clip_status_to_c(const ClipStatus& status);
TavrinClipSettings clip_settings_to_c(const ClipSettings& settings);

}  // namespace tavrin::capi
