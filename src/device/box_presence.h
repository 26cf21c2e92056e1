// The boxes a hotplug monitor holds as present, and the arrivals and
// departures that follow from each change it learns of.
//
// Each box present gets exactly one departure: a box is entered once
// (arrival) and left once (departure), keyed by its tty's sysfs path. A
// device node names one tty at a time, so a box arriving on the node of a
// box still held present makes that one leave first.
//
// Concurrency: none; its owner locks.
#pragma once

#include <string>
#include <vector>

#include "transport/box_port.h"

namespace tavrin {

struct PresenceChange {
  enum class Kind : unsigned char { Arrived = 1, Left = 2 };
  Kind kind = Kind::Arrived;
  BoxPort box;

  bool operator==(const PresenceChange&) const = default;
};

class BoxPresence {
 public:
  using Changes = std::vector<PresenceChange>;

  // The box is there now (a new box, or one seen again, perhaps changed).
  Changes arrive(const BoxPort& box);
  // The tty at `syspath` is gone, or no longer a box port.
  Changes leave(const std::string& syspath);
  // A fresh scan says what is present: departures of what is gone or
  // changed, then arrivals of what is new, in scan order.
  Changes reconcile(const std::vector<BoxPort>& scanned);

  const std::vector<BoxPort>& present() const { return present_; }

 private:
  std::vector<BoxPort> present_;  // in arrival order; as many as boxes attached
};

}  // namespace tavrin
