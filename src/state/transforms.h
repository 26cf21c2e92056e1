// TransformRecord: the transforms the box should hold, in insertion order,
// each identified by its (source, destination) pair.
//
// Thread safety: none inside; part of DesiredState, used under its lock.
//
// A change returns a TransformUndo; restoring it puts the list back as it
// was, so a transform whose frame failed to go out leaves no trace.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "types/lock_target.h"
#include "types/transform.h"

namespace tavrin {

// What a transform change touched: the (source, destination) pair, the
// index of the entry and the entry that was there before, if any.
struct TransformUndo {
  TargetKey source;
  TargetKey dest;
  std::size_t index = 0;
  std::optional<StoredTransform> previous;
};

class TransformRecord {
 public:
  // Overwrites the entry with the same (source, destination) in place, or
  // appends the transform.
  TransformUndo add(const StoredTransform& transform);
  // Removes the entry with the same (source, destination), if any.
  TransformUndo remove(const StoredTransform& transform);
  void restore(const TransformUndo& undo);
  bool holds(TargetKey source, TargetKey dest) const;
  // Empties the list and returns what it held, in list order.
  std::vector<StoredTransform> take();

  const std::vector<StoredTransform>& entries() const { return transforms_; }
  bool empty() const { return transforms_.empty(); }
  void clear() { transforms_.clear(); }

 private:
  std::optional<std::size_t> find(TargetKey source, TargetKey dest) const;

  std::vector<StoredTransform> transforms_;
};

}  // namespace tavrin
