/*
 * Moves the rewrite rules and consuming packet triggers out of a DesiredState and later puts them
 * back.
 */
#include "device/withdrawal.h"

namespace tavrin {

WithdrawnAdvanced WithdrawnAdvanced::take(DesiredState& state) {
  WithdrawnAdvanced w;
  w.rewrites_ = state.take_rewrites();
  w.packet_triggers_ = state.clip_packet_drop_consuming();
  return w;
}

void WithdrawnAdvanced::restore(DesiredState& state) const {
  // Each re-apply result is discarded, so restore reports nothing.
  for (const StoredRewrite& rule : rewrites_) (void)state.apply_rewrite(rule);
  for (const ClipPacketTrigger& trigger : packet_triggers_) state.clip_packet_bind(trigger);
}

}  // namespace tavrin
