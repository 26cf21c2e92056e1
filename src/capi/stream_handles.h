// The heap cells behind TavrinEventStream, TavrinInputStream and
// TavrinTimeline handles, and the filter-list conversion shared by the
// two subscription exports.
#pragma once

#include <optional>
#include <vector>

#include "device/event_stream.h"
#include "device/input_stream.h"
#include "device/timeline.h"
#include "tavrin.h"
#include "util/deadline.h"

struct TavrinEventStream {
  tavrin::EventStream stream;
};

struct TavrinInputStream {
  tavrin::InputStream stream;
};

struct TavrinTimeline {
  tavrin::Timeline timeline;
  // Host times cross the boundary as nanoseconds since this instant, taken
  // right after the timeline was made.
  tavrin::Instant c_base;
};

namespace tavrin::capi {

// Converts the records in array order; nothing when one does not convert.
std::optional<std::vector<CatchFilter>> filters_from_c(const TavrinCatchFilter* filters,
                                                       std::size_t count);

}  // namespace tavrin::capi
