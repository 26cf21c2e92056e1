#include "device/withdrawal.h"

namespace tavrin {

WithdrawnAdvanced WithdrawnAdvanced::take(DesiredState& state) {
  WithdrawnAdvanced w;
  w.rewrites_ = state.take_rewrites();
  return w;
}

void WithdrawnAdvanced::restore(DesiredState& state) const {
  for (const StoredRewrite& rule : rewrites_) (void)state.apply_rewrite(rule);
}

}  // namespace tavrin
