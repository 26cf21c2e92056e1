// Who asked for what the box holds. Each key (a lock's class, id and
// direction; a transform's source and dest; a rewrite rule's identity)
// holds a stack of layers, one per owner, newest last; the newest layer's
// value is the one in force on the box. An owner is a client's unique bus
// name for a change scoped to that client, or the empty name for a change
// that outlives its client. Withdrawing an owner removes its layers and
// says which keys now need something else on the box: the value of the
// layer below, or nothing (take it off the box) when no layer is left.
//
// Not thread-safe: the service's event loop thread alone uses it.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrind {

template <typename Key, typename Value>
class Ledger {
 public:
  using Layers = std::vector<std::pair<std::string, Value>>;

  // What the box must be sent for a key: a value, or nothing to take the
  // key off the box.
  struct Change {
    Key key;
    std::optional<Value> value;
  };

  // The key's layers before a change, to put back with restore() when the
  // box refused the change.
  struct Undo {
    Key key;
    std::optional<Layers> layers;
  };

  // Puts `owner`'s layer for key on top (replacing its older layer there).
  Undo set(const std::string& owner, const Key& key, const Value& value) {
    Undo undo = snapshot(key);
    Layers& layers = layers_[key];
    drop_owner(layers, owner);
    layers.emplace_back(owner, value);
    return undo;
  }

  // Takes the key away from everybody (it was removed from the box).
  Undo erase(const Key& key) {
    Undo undo = snapshot(key);
    layers_.erase(key);
    return undo;
  }

  void restore(const Undo& undo) {
    if (undo.layers) {
      layers_[undo.key] = *undo.layers;
    } else {
      layers_.erase(undo.key);
    }
  }

  // Removes every layer of `owner`; returns the keys whose value in force
  // changed.
  std::vector<Change> withdraw(const std::string& owner) {
    std::vector<Change> changes;
    for (auto it = layers_.begin(); it != layers_.end();) {
      Layers& layers = it->second;
      const bool owned_top = layers.back().first == owner;
      const Value before = layers.back().second;
      drop_owner(layers, owner);
      if (layers.empty()) {
        if (owned_top) changes.push_back({it->first, std::nullopt});
        it = layers_.erase(it);
        continue;
      }
      if (owned_top && !(layers.back().second == before)) {
        changes.push_back({it->first, layers.back().second});
      }
      ++it;
    }
    return changes;
  }

  void clear() { layers_.clear(); }

  // Every key with the value in force, in key order.
  std::vector<std::pair<Key, Value>> in_force() const {
    std::vector<std::pair<Key, Value>> out;
    for (const auto& [key, layers] : layers_) out.emplace_back(key, layers.back().second);
    return out;
  }

 private:
  Undo snapshot(const Key& key) const {
    auto it = layers_.find(key);
    if (it == layers_.end()) return {key, std::nullopt};
    return {key, it->second};
  }

  static void drop_owner(Layers& layers, const std::string& owner) {
    std::erase_if(layers, [&](const auto& layer) { return layer.first == owner; });
  }

  std::map<Key, Layers> layers_;
};

}  // namespace tavrind
