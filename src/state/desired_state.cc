#include "state/desired_state.h"

namespace tavrin {

void DesiredState::clear() {
  overrides_.clear();
  locks_.clear();
  rewrites_.clear();
  transforms_.clear();
}

bool DesiredState::is_empty() const {
  return overrides_.empty() && locks_.empty() && rewrites_.empty() && transforms_.empty();
}

}  // namespace tavrin
