// Device: catch subscriptions, input streams and the catch-state query.
#include <vector>

#include "device/queries.h"
#include "device/device.h"
#include "protocol/query_ids.h"

namespace tavrin {

namespace {

// An input subscription decodes snapshots into edges, so it must see every
// edge of input classes only.
Status check_input_filters(std::span<const CatchFilter> filters) {
  for (const CatchFilter& f : filters) {
    if (!f.cls) return Error::everything_as_input();
    if (is_traffic(*f.cls)) return Error::traffic_not_input(to_string(*f.cls));
    if (f.direction != Direction::Both) return Error::input_edges();
  }
  return {};
}

}  // namespace

Result<EventStream> Device::catch_events(std::span<const CatchFilter> filters) const {
  TAVRIN_TRY(check_subscription(filters));
  auto sub = link_.catch_subscribe(collapse(filters));
  if (!sub) return std::move(sub).error();
  return EventStream(link_, std::move(*sub));
}

Result<InputStream> Device::input_events(std::span<const CatchFilter> filters) const {
  TAVRIN_TRY(check_input_filters(filters));
  auto events = catch_events(filters);
  if (!events) return std::move(events).error();
  return InputStream(std::move(*events), std::vector<CatchFilter>(filters.begin(), filters.end()));
}

Result<CatchState> Device::query_catch() const { return ask<CatchState>(query_id::kCatchState); }

}  // namespace tavrin
