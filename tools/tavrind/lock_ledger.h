// Who asked for which lock scale. Each key (class, id, direction) holds a
// stack of layers, one per owner, newest last; the newest layer's scale is
// the one in force on the box. An owner is a client's unique bus name for a
// change scoped to that client, or the empty name for a change that
// outlives its client. Withdrawing an owner removes its layers and says
// which keys now need another scale on the box: the layer below, or 100
// (passing) when none is left.
//
// Not thread-safe: the service's event loop thread alone uses it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace tavrind {

// A lock as the box's table keys it: class 0 to 2 a usage class (id 0xFFFF
// the whole class), class 3 an axis (id the axis number).
struct LockKey {
  std::uint8_t cls = 0;
  std::uint16_t id = 0;
  std::uint8_t direction = 0;

  friend bool operator<(const LockKey& a, const LockKey& b) {
    return std::tie(a.cls, a.id, a.direction) < std::tie(b.cls, b.id, b.direction);
  }
  friend bool operator==(const LockKey& a, const LockKey& b) {
    return std::tie(a.cls, a.id, a.direction) == std::tie(b.cls, b.id, b.direction);
  }
};

inline constexpr std::uint8_t kAxisClass = 3;
inline constexpr std::uint16_t kWholeClass = 0xFFFF;
inline constexpr std::int16_t kPass = 100;

// A scale the box must be sent for a key.
struct LockChange {
  LockKey key;
  std::int16_t scale = kPass;
};

class LockLedger {
 public:
  // The key's layers before a change, to put back with restore() when the
  // box refused the change.
  struct Undo {
    LockKey key;
    bool existed = false;
    std::vector<std::pair<std::string, std::int16_t>> layers;
  };

  // Puts `owner`'s layer for key on top with `scale` (replacing its older
  // layer on that key). Returns what restore() needs.
  Undo set(const std::string& owner, const LockKey& key, std::int16_t scale);
  void restore(const Undo& undo);

  // Removes every layer of `owner`; returns the keys whose scale in force
  // changed, with their new scale.
  std::vector<LockChange> withdraw(const std::string& owner);

  // Forgets everything (the box was reset).
  void clear() { layers_.clear(); }

  // The scale in force on key, or 100 when nobody set one.
  std::int16_t in_force(const LockKey& key) const;

  // The keys `owner` holds a layer on.
  std::vector<LockKey> held_by(const std::string& owner) const;

 private:
  std::map<LockKey, std::vector<std::pair<std::string, std::int16_t>>> layers_;
};

}  // namespace tavrind
