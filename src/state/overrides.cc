#include "state/overrides.h"

namespace tavrin {

void OverrideRecord::apply(std::uint16_t id, std::uint8_t cls, Action action) {
  const TargetKey key{cls, id};
  if (action == Action::SoftRelease) {
    overrides_.erase(key);
    released_.insert(key);
  } else {
    overrides_[key] = action;
    released_.erase(key);
  }
}

std::vector<Usage> OverrideRecord::released() const {
  std::vector<Usage> out;
  for (const TargetKey& key : released_) {
    if (const auto cls = class_from_raw(key.cls)) out.push_back(Usage{*cls, key.id});
  }
  return out;
}

void OverrideRecord::forget_released(const std::vector<Usage>& sent) {
  for (const Usage& u : sent) released_.erase(TargetKey{raw(u.cls), u.id});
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
