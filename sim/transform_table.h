// The simulated box's transform table: the axis swaps and field remaps the
// host asked for, and its answer to the transforms query (id 16).
//
// The box holds at most 32 transforms, one per (source, destination) pair;
// adding a held pair replaces its op in place. It refuses a frame that
// names no field (a class above 3, an axis above 3), an op above 1, a pair
// it cannot route (an axis and a usage mixed, a usage source that is not a
// button, a swap of usages, one field as both ends), a button the clone
// does not have, or a 33rd pair. A refusal leaves the table as it was and
// raises the reply's flag until the table is next cleared.
//
// A plain value: the Box keeps one under its lock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavrin::sim {

class TransformTable {
 public:
  struct Entry {
    std::uint8_t op = 0;
    std::uint8_t source_class = 0;
    std::uint16_t source_id = 0;
    std::uint8_t dest_class = 0;
    std::uint16_t dest_id = 0;
    bool operator==(const Entry&) const = default;
  };

  static constexpr std::size_t kCapacity = 32;

  // Applies one transform frame payload (8 bytes: op, source class and id,
  // destination class and id, add flag); the remove-everything payload
  // empties the table. False when the frame was refused.
  bool apply(std::span<const std::uint8_t> payload, std::uint8_t button_count);
  void clear();

  const std::vector<Entry>& entries() const { return entries_; }
  bool refused_since_clear() const { return refused_; }
  // [16, flag, N, N entries of 7 bytes].
  std::vector<std::uint8_t> reply() const;

 private:
  bool add(const Entry& entry, std::uint8_t button_count);
  void remove(const Entry& entry);

  std::vector<Entry> entries_;
  bool refused_ = false;
};

}  // namespace tavrin::sim
