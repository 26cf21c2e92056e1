// Conversions between the C records of usages, motion and lock targets and
// the core's values. The from_c functions give nothing for a record that is
// not valid, so an export can refuse it with its own message.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>

#include "tavrin.h"
#include "types/lock_target.h"
#include "types/motion.h"
#include "types/usage.h"

namespace tavrin::capi {

// A usage whose class is 0 to 2 and, for buttons and keys, whose id is at
// most 255. The reserved byte is ignored.
std::optional<Usage> usage_from_c(const TavrinUsage& record);
TavrinUsage usage_to_c(const Usage& usage);

// True when one of the first `count` records of `list` has the usage's
// class and id. The count comes from the caller's record, so no more than
// the array's N records are read whatever it says.
template <std::size_t N>
bool lists_usage(const TavrinUsage (&list)[N], std::size_t count, const TavrinUsage& usage) {
  const TavrinUsage* end = list + std::min(count, N);
  return std::any_of(list, end, [&](const TavrinUsage& u) {
    return u.usage_class == usage.usage_class && u.id == usage.id;
  });
}

// A motion of kind 0 to 2; only the fields of its kind are read.
std::optional<Motion> motion_from_c(const TavrinMotion& record);
TavrinMotion motion_to_c(const Motion& motion);

// An axis for target 0 to 3, the record's usage for target 4 (when the
// usage is valid); nothing otherwise.
std::optional<LockTarget> lock_target_from_c(const TavrinLockTarget& record);
// An axis is written with a zeroed usage; a usage with target 4.
TavrinLockTarget lock_target_to_c(const LockTarget& target);

}  // namespace tavrin::capi
