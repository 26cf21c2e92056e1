// OverrideRecord: the usage overrides the box should hold — a pressed or
// force-released usage that an injection asked for and no soft release has
// dropped since.
//
// Thread safety: none inside; part of DesiredState, used under its lock.
//
// Overrides keep no undo record: an injection's override stays recorded
// even when its frame does not go out, so the next reapply asserts it.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "types/action.h"
#include "types/lock_target.h"
#include "types/usage.h"

namespace tavrin {

class OverrideRecord {
 public:
  // SoftRelease drops the override of (class, id); Press and ForceRelease
  // set it.
  void apply(std::uint16_t id, std::uint8_t cls, Action action);
  // Every override in (class, id) order, as the usages they name.
  std::vector<std::pair<Usage, Action>> held() const;

  const std::map<TargetKey, Action>& entries() const { return overrides_; }
  bool empty() const { return overrides_.empty(); }
  void clear() { overrides_.clear(); }

 private:
  std::map<TargetKey, Action> overrides_;
};

}  // namespace tavrin
