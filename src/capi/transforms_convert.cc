#include "capi/transforms_convert.h"

#include <algorithm>
#include <cstddef>

#include "capi/convert_usage.h"
#include "capi/record.h"

namespace tavrin::capi {

static_assert(sizeof(TavrinTransform) == 14);
static_assert(offsetof(TavrinTransform, op) == 0);
static_assert(offsetof(TavrinTransform, reserved) == 1);
static_assert(offsetof(TavrinTransform, source) == 2);
static_assert(offsetof(TavrinTransform, dest) == 8);

static_assert(sizeof(TavrinTransforms) == 452);
static_assert(offsetof(TavrinTransforms, flag) == 0);
static_assert(offsetof(TavrinTransforms, reserved) == 1);
static_assert(offsetof(TavrinTransforms, count) == 2);
static_assert(offsetof(TavrinTransforms, entries) == 4);

namespace {

constexpr std::size_t kMaxTransformEntries =
    sizeof(TavrinTransforms::entries) / sizeof(TavrinTransform);

}  // namespace

std::optional<Transform> transform_from_c(const TavrinTransform& record) {
  const auto op = transform_op_from_raw(record.op);
  const auto source = lock_target_from_c(record.source);
  const auto dest = lock_target_from_c(record.dest);
  if (!op || !source || !dest) return std::nullopt;
  return Transform{*source, *dest, *op};
}

TavrinTransform transform_to_c(const Transform& transform) {
  auto record = zeroed_record<TavrinTransform>();
  record.op = raw(transform.op);
  record.source = lock_target_to_c(transform.source);
  record.dest = lock_target_to_c(transform.dest);
  return record;
}

TavrinTransforms transforms_to_c(const Transforms& transforms) {
  auto record = zeroed_record<TavrinTransforms>();
  record.flag = transforms.flag ? 1 : 0;
  const std::size_t n = std::min(transforms.entries.size(), kMaxTransformEntries);
  record.count = static_cast<std::uint16_t>(n);
  for (std::size_t i = 0; i < n; ++i) record.entries[i] = transform_to_c(transforms.entries[i]);
  return record;
}

}  // namespace tavrin::capi
