// Device: the box's queries and the records they decode into. Operations
// declared in device/device.h, defined in queries.cc.
#pragma once

#include "device/device.h"
#include "protocol/resp.h"
#include "types/bearing.h"
#include "types/caps.h"
#include "types/device_info.h"
#include "types/emit_pace_status.h"
#include "types/health.h"
#include "types/imperfect_status.h"
#include "types/optional_duration.h"
#include "types/rate.h"
#include "types/render_status.h"
#include "types/spread_status.h"
#include "types/stats.h"

namespace tavrin {

template <class T>
Result<T> Device::ask(std::uint8_t query_id) const {
  auto reply = link_.query_timeout(query_id, link_.query_timeout_value());
  if (!reply) return std::move(reply).error();
  return expect_resp<T>(*reply);
}

template <class T>
Result<T> Device::ask_option(std::uint8_t option_id) const {
  auto reply = link_.query_option(option_id);
  if (!reply) return std::move(reply).error();
  return expect_resp<T>(*reply);
}

}  // namespace tavrin
