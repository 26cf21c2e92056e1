// What withdrawing the imperfect-clone opt-in takes out of the desired
// state: every rewrite rule and every consuming packet trigger, since the
// box stops honouring them. Kept aside while the withdrawal is sent, and
// put back in their order when the send fails.
//
// Callers hold the reassert guard and the desired-state lock around take()
// and restore(); no I/O here.
#pragma once

#include <vector>

#include "state/desired_state.h"
#include "types/clip_trigger.h"
#include "types/rewrite.h"

namespace tavrin {

class WithdrawnAdvanced {
 public:
  // Empties the rewrite rules and the consuming packet triggers and keeps
  // them.
  static WithdrawnAdvanced take(DesiredState& state);
  // Puts every kept rule back, in saved order, then every kept trigger.
  void restore(DesiredState& state) const;

  const std::vector<StoredRewrite>& rewrites() const { return rewrites_; }
  const std::vector<ClipPacketTrigger>& packet_triggers() const { return packet_triggers_; }

 private:
  std::vector<StoredRewrite> rewrites_;
  std::vector<ClipPacketTrigger> packet_triggers_;
};

}  // namespace tavrin
