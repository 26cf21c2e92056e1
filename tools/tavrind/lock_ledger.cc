#include "lock_ledger.h"

#include <algorithm>

namespace tavrind {

namespace {

using Layers = std::vector<std::pair<std::string, std::int16_t>>;

void drop_owner(Layers& layers, const std::string& owner) {
  std::erase_if(layers, [&](const auto& layer) { return layer.first == owner; });
}

}  // namespace

LockLedger::Undo LockLedger::set(const std::string& owner, const LockKey& key,
                                 std::int16_t scale) {
  Undo undo{key, false, {}};
  auto it = layers_.find(key);
  if (it != layers_.end()) {
    undo.existed = true;
    undo.layers = it->second;
  }
  Layers& layers = layers_[key];
  drop_owner(layers, owner);
  layers.emplace_back(owner, scale);
  return undo;
}

void LockLedger::restore(const Undo& undo) {
  if (undo.existed) {
    layers_[undo.key] = undo.layers;
  } else {
    layers_.erase(undo.key);
  }
}

std::vector<LockChange> LockLedger::withdraw(const std::string& owner) {
  std::vector<LockChange> changes;
  for (auto it = layers_.begin(); it != layers_.end();) {
    Layers& layers = it->second;
    const std::int16_t before = layers.back().second;
    const bool owned_top = layers.back().first == owner;
    drop_owner(layers, owner);
    const std::int16_t after = layers.empty() ? kPass : layers.back().second;
    if (owned_top && after != before) changes.push_back({it->first, after});
    it = layers.empty() ? layers_.erase(it) : std::next(it);
  }
  return changes;
}

std::int16_t LockLedger::in_force(const LockKey& key) const {
  auto it = layers_.find(key);
  return it == layers_.end() ? kPass : it->second.back().second;
}

std::vector<LockKey> LockLedger::held_by(const std::string& owner) const {
  std::vector<LockKey> keys;
  for (const auto& [key, layers] : layers_) {
    if (std::any_of(layers.begin(), layers.end(),
                    [&](const auto& layer) { return layer.first == owner; })) {
      keys.push_back(key);
    }
  }
  return keys;
}

}  // namespace tavrind
