#include "state/overrides.h"

namespace tavrin {

void OverrideRecord::apply(std::uint16_t id, std::uint8_t cls, Action action) {
  const TargetKey key{cls, id};
  if (action == Action::SoftRelease) {
    overrides_.erase(key);
  } else {
    overrides_[key] = action;
  }
}

std::vector<std::pair<Usage, Action>> OverrideRecord::held() const {
  std::vector<std::pair<Usage, Action>> out;
  for (const auto& [key, action] : overrides_) {
    const auto cls = class_from_raw(key.cls);
    if (!cls || action == Action::SoftRelease) continue;
    out.emplace_back(Usage{*cls, key.id}, action);
  }
  return out;
}

}  // namespace tavrin
