// EdgeTracker: turns the box's usage snapshots into press and release
// edges, and passes axis motion through.
//
// The box reports buttons, keys and media as the set of usages of a class
// held after a change. The tracker remembers the previous set per class
// (only the usages the caller's filters select) and emits releases for what
// left it, then presses for what joined it, in report order.
//
// Thread safety: none inside; one input stream owns one tracker.
#pragma once

#include <array>
#include <deque>
#include <vector>

#include "types/catch_event.h"
#include "types/catch_filter.h"
#include "types/input_event.h"
#include "types/usage.h"

namespace tavrin {

class EdgeTracker {
 public:
  explicit EdgeTracker(std::vector<CatchFilter> filters) : filters_(std::move(filters)) {}

  // Appends the input events one caught event yields (maybe none).
  void pump(const CatchEvent& event, std::deque<InputEvent>& out);
  // The usages of a class held now, in the order they were first reported.
  const std::vector<Usage>& held(Class cls) const { return held_[raw(cls)]; }

 private:
  bool selects(const Usage& usage) const;

  std::vector<CatchFilter> filters_;  // the caller's list, uncollapsed
  std::array<std::vector<Usage>, 3> held_;
};

}  // namespace tavrin
