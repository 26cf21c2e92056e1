// Conversions between the C records of catch filters, caught events, input
// events and the catch state and the core's values.
#pragma once

#include <optional>

#include "tavrin.h"
#include "types/catch_event.h"
#include "types/catch_filter.h"
#include "types/input_event.h"

namespace tavrin::capi {

// Class 0 to 11 (id 0xFFFF: every id), or 255 with id 0xFFFF; direction
// 0 to 4; capture 0 for none. Nothing for any other record.
std::optional<CatchFilter> catch_filter_from_c(const TavrinCatchFilter& record);
TavrinCatchFilter catch_filter_to_c(const CatchFilter& filter);

TavrinCatchEvent catch_event_to_c(const CatchEvent& event);
TavrinInputEvent input_event_to_c(const InputEvent& event);
TavrinCatchState catch_state_to_c(const CatchState& state);

}  // namespace tavrin::capi
