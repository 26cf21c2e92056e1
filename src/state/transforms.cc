#include "state/transforms.h"

#include <algorithm>
#include <utility>

namespace tavrin {

std::optional<std::size_t> TransformRecord::find(TargetKey source, TargetKey dest) const {
  for (std::size_t i = 0; i < transforms_.size(); ++i) {
    if (transforms_[i].source == source && transforms_[i].dest == dest) return i;
  }
  return std::nullopt;
}

TransformUndo TransformRecord::add(const StoredTransform& transform) {
  TransformUndo undo{transform.source, transform.dest, transforms_.size(), std::nullopt};
  if (const auto at = find(transform.source, transform.dest)) {
    undo.index = *at;
    undo.previous = transforms_[*at];
    transforms_[*at] = transform;
  } else {
    transforms_.push_back(transform);
  }
  return undo;
}

TransformUndo TransformRecord::remove(const StoredTransform& transform) {
  TransformUndo undo{transform.source, transform.dest, transforms_.size(), std::nullopt};
  if (const auto at = find(transform.source, transform.dest)) {
    undo.index = *at;
    undo.previous = transforms_[*at];
    transforms_.erase(transforms_.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  return undo;
}

void TransformRecord::restore(const TransformUndo& undo) {
  const auto at = find(undo.source, undo.dest);
  if (!undo.previous) {
    if (at) transforms_.erase(transforms_.begin() + static_cast<std::ptrdiff_t>(*at));
    return;
  }
  if (at) {
    transforms_[*at] = *undo.previous;
    return;
  }
  const std::size_t index = std::min(undo.index, transforms_.size());
  transforms_.insert(transforms_.begin() + static_cast<std::ptrdiff_t>(index), *undo.previous);
}

bool TransformRecord::holds(TargetKey source, TargetKey dest) const {
  return find(source, dest).has_value();
}

std::vector<StoredTransform> TransformRecord::take() { return std::exchange(transforms_, {}); }

}  // namespace tavrin
