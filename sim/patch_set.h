// The simulated box's staged patches: what the host staged for the clone's
// descriptors and reports, whether it applied them, and the answers to the
// patch set query (id 14) and the one-patch query (id 15).
//
// The box stages at most 64 patches of sections 0 to 4. Applying needs the
// imperfect-clone opt-in; clearing empties the set and drops the applied
// state. A refused frame (a section above 4, a full set, a short stage
// payload, applying without the opt-in) changes nothing but raises flag
// bit 1 until the next clear.
//
// A plain value: the Box keeps one under its lock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavrin::sim {

class PatchSet {
 public:
  struct Patch {
    std::uint8_t section = 0;
    std::uint8_t param1 = 0;
    std::uint8_t param2 = 0;
    std::uint16_t param16 = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const Patch&) const = default;
  };

  static constexpr std::size_t kCapacity = 64;

  // Applies one patch frame payload; false when it was refused.
  bool apply(std::span<const std::uint8_t> payload, bool opted_in);
  void clear();

  const std::vector<Patch>& staged() const { return staged_; }
  bool applied() const { return applied_; }
  // [14, flags (bit 0 applied, bit 1 a frame refused), N, N entries of 7
  // bytes: section, param1, param2, param16, data length].
  std::vector<std::uint8_t> set_reply() const;
  // [15, index, section, param1, param2, param16, data]; just [15, index]
  // when no patch has that index.
  std::vector<std::uint8_t> patch_reply(std::uint8_t index) const;

 private:
  bool stage(std::span<const std::uint8_t> payload);

  std::vector<Patch> staged_;
  bool applied_ = false;
  bool refused_ = false;
};

}  // namespace tavrin::sim
