#include "state/desired_state.h"

#include <algorithm>

namespace tavrin {

void DesiredState::clear() {
  overrides_.clear();
  locks_.clear();
  touched_locks_.clear();
  rewrites_.clear();
  transforms_.clear();
  clip_reset();
}

std::vector<LockCommand> DesiredState::lock_passes() const {
  const std::vector<LockCommand> held = held_locks();
  std::vector<LockCommand> passes;
  // A named pair rather than a structured binding: clang 14 cannot capture
  // bindings in the lambda.
  for (const auto& touched : touched_locks_) {
    const bool is_held = std::ranges::any_of(held, [&](const LockCommand& c) {
      return c.key == touched.first && c.direction == touched.second;
    });
    if (!is_held) passes.push_back(LockCommand{touched.first, touched.second, kScalePass});
  }
  return passes;
}

void DesiredState::forget_lock_passes(const std::vector<LockCommand>& sent) {
  for (const LockCommand& c : sent) touched_locks_.erase({c.key, c.direction});
}

bool DesiredState::is_empty() const {
  return overrides_.empty() && locks_.empty() && rewrites_.empty() && transforms_.empty() &&
         clip_is_empty() && catch_.empty();
}

}  // namespace tavrin
