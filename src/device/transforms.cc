#include "device/transforms.h"

#include "device/queries.h"
#include "link/held_change.h"
#include "protocol/query_ids.h"
#include "protocol/transform_payload.h"

namespace tavrin {

namespace {

// What puts one transform change back.
HeldUndo restore_transform(const TransformUndo& undo) {
  return [undo](DesiredState& d) { d.restore_transform(undo); };
}

}  // namespace

Status transform(const Device& device, const Transform& t) {
  if (!is_valid_transform(t)) {
    return Error::transform_target(to_string(t.op), to_string(t.source), to_string(t.dest));
  }
  const Link& link = device.link();
  const StoredTransform stored = StoredTransform::of(t);
  const ReassertGuard guard(link.reassert_lock());
  return change_held(
      link, guard,
      [&](DesiredState& d) -> Result<HeldUndo> {
        if (!d.holds_transform(stored.source, stored.dest) &&
            d.transforms().size() >= kMaxTransforms) {
          return Error::transforms_full(kMaxTransforms);
        }
        return restore_transform(d.add_transform(stored));
      },
      [&] { return link.send(FrameType::Transform, transform_payload(stored, true)); });
}

Status transform_swap(const Device& device, Axis a, Axis b) {
  return transform(device, Transform{a, b, TransformOp::Swap});
}

Status untransform(const Device& device, const Transform& t) {
  const Link& link = device.link();
  const StoredTransform stored = StoredTransform::of(t);
  const ReassertGuard guard(link.reassert_lock());
  return change_held(
      link, guard, [&](DesiredState& d) { return restore_transform(d.remove_transform(stored)); },
      [&] { return link.send(FrameType::Transform, transform_payload(stored, false)); });
}

Status clear_transforms(const Device& device) {
  const Link& link = device.link();
  const ReassertGuard guard(link.reassert_lock());
  return change_held(
      link, guard,
      [](DesiredState& d) {
        return [saved = d.take_transforms()](DesiredState& back) {
          for (const StoredTransform& t : saved) (void)back.add_transform(t);
        };
      },
      [&] { return link.send(FrameType::Transform, kRemoveAllTransforms); });
}

Result<Transforms> query_transforms(const Device& device) {
  const Link& link = device.link();
  auto reply = link.query_timeout(query_id::kTransforms, link.query_timeout_value());
  if (!reply) return std::move(reply).error();
  return expect_resp<Transforms>(*reply);
}

}  // namespace tavrin
