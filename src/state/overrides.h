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
#include <set>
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

  // The usages soft-released since the last reconnect re-sent their
  // releases, in (class, id) order. A box that kept its state through an
  // unplug may never have received one of them (its frame failed, or was
  // lost with the old port) and would hold a press the host forgot.
  std::vector<Usage> released() const;
  // Forgets the released usages in `sent` that are still released.
  void forget_released(const std::vector<Usage>& sent);

  const std::map<TargetKey, Action>& entries() const { return overrides_; }
  bool empty() const { return overrides_.empty(); }
  void clear() {
    overrides_.clear();
    released_.clear();
  }

 private:
  std::map<TargetKey, Action> overrides_;
  // At most one entry per usage, so bounded by the usages there are.
  std::set<TargetKey> released_;
};

}  // namespace tavrin
