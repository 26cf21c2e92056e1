// Conversions between the box's query records and their C records.
#pragma once

#include "link/counters.h"
#include "tavrin.h"
#include "types/bearing.h"
#include "types/caps.h"
#include "types/emit_pace_status.h"
#include "types/health.h"
#include "types/imperfect_status.h"
#include "types/rate.h"
#include "types/render_status.h"
#include "types/spread_status.h"
#include "types/stats.h"

namespace tavrin::capi {

TavrinHealth health_to_c(const Health& health);
TavrinCaps caps_to_c(const Caps& caps);
TavrinRate rate_to_c(const Rate& rate);
TavrinStats stats_to_c(const Stats& stats);
TavrinCounters counters_to_c(const CounterValues& counters);
TavrinImperfectStatus imperfect_to_c(const ImperfectStatus& status);
TavrinEmitPaceStatus emit_pace_to_c(const EmitPaceStatus& status);
TavrinBearing bearing_to_c(const Bearing& bearing);
TavrinRenderStatus render_to_c(const RenderStatus& status);
TavrinSpreadStatus spread_to_c(const SpreadStatus& status);

// The records the pure helpers take by value. Any non-zero flag byte reads
// as set.
Caps caps_from_c(const TavrinCaps& caps);
Rate rate_from_c(const TavrinRate& rate);

}  // namespace tavrin::capi
