#include "device/transforms.h"

#include <cassert>

#include "device/queries.h"
#include "protocol/query_ids.h"
#include "protocol/transform_payload.h"

namespace tavrin {

Status transform(const Device& device, const Transform& t) {
  if (!is_valid_transform(t)) {
    return Error::transform_target(to_string(t.op), to_string(t.source), to_string(t.dest));
  }
  const Link& link = device.link();
  const auto reassert = link.reassert_guard();
  {
    const StoredTransform stored = StoredTransform::of(t);
    const auto desired = link.desired();
    if (!desired->holds_transform(stored.source, stored.dest) &&
        desired->transforms().size() >= kMaxTransforms) {
      return Error::transforms_full(kMaxTransforms);
    }
  }
  return transform_send_locked(device, t, true, reassert);
}

Status transform_swap(const Device& device, Axis a, Axis b) {
  return transform(device, Transform{a, b, TransformOp::Swap});
}

Status untransform(const Device& device, const Transform& t) {
  const auto reassert = device.link().reassert_guard();
  return transform_send_locked(device, t, false, reassert);
}

Status clear_transforms(const Device& device) {
  const Link& link = device.link();
  const auto reassert = link.reassert_guard();
  std::vector<StoredTransform> saved = link.desired()->take_transforms();
  Status sent = link.send(FrameType::Transform, kRemoveAllTransforms);
  if (!sent) {
    const auto desired = link.desired();
    for (const StoredTransform& t : saved) desired->add_transform(t);
  }
  return sent;
}

Result<Transforms> query_transforms(const Device& device) {
  const Link& link = device.link();
  auto reply = link.query_timeout(query_id::kTransforms, link.query_timeout_value());
  if (!reply) return std::move(reply).error();
  return expect_resp<Transforms>(*reply);
}

Status transform_send_locked(const Device& device, const Transform& t, bool add,
                             const ReassertGuard& reassert) {
  assert(reassert.owns_lock());
  (void)reassert;
  const Link& link = device.link();
  const StoredTransform stored = StoredTransform::of(t);
  const TransformUndo undo =
      add ? link.desired()->add_transform(stored) : link.desired()->remove_transform(stored);
  Status sent = link.send(FrameType::Transform, transform_payload(stored, add));
  if (!sent) link.desired()->restore_transform(undo);
  return sent;
}

}  // namespace tavrin
