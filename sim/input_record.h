// What the simulated box did with the host's injections: the usages it
// holds down or up for the host, and the relative motion it was given.
//
// A plain value: the Box keeps one under its lock.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>

namespace tavrin::sim {

// Sums of every motion frame's deltas, and how many motion frames came.
struct MotionTotals {
  std::int64_t dx = 0;
  std::int64_t dy = 0;
  std::int64_t wheel = 0;
  std::int64_t pan = 0;
  std::size_t frames = 0;
  bool operator==(const MotionTotals&) const = default;
};

class InputRecord {
 public:
  // (class, id) -> 1 press or 2 force release.
  using Overrides = std::map<std::pair<std::uint8_t, std::uint16_t>, std::uint8_t>;

  // An injection payload [class, id LE, action]: 1 and 2 hold the usage, 0
  // lets the physical device decide again. Malformed payloads are ignored.
  void inject(std::span<const std::uint8_t> payload);
  // A motion payload [kind, deltas LE..., flags]; malformed ones are
  // ignored.
  void move(std::span<const std::uint8_t> payload);
  void clear();

  const Overrides& overrides() const { return overrides_; }
  const MotionTotals& motion() const { return motion_; }

 private:
  Overrides overrides_;
  MotionTotals motion_;
};

}  // namespace tavrin::sim
