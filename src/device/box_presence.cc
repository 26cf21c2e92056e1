/*
 * Keeps the box ports held present in a vector and turns each arrival, removal or full rescan into
 * the PresenceChange list it implies. arrive, leave and reconcile each change present_ and return
 * their changes in order, departures before arrivals, so a consumer sees a stale entry leave
 * before its replacement enters. BoxPort equality decides whether a box is unchanged.
 */
#include "device/box_presence.h"

#include <algorithm>

namespace tavrin {

namespace {

PresenceChange left(BoxPort box) { return {PresenceChange::Kind::Left, std::move(box)}; }
PresenceChange arrived(BoxPort box) { return {PresenceChange::Kind::Arrived, std::move(box)}; }

}  // namespace

BoxPresence::Changes BoxPresence::arrive(const BoxPort& box) {
  Changes changes;
  const auto same = std::find(present_.begin(), present_.end(), box);
  // An identical box already present yields no changes, so a repeated event for an unchanged box
  // is silent.
  if (same != present_.end()) return changes;
  // The same tty changed, or another tty holds the same node: it is gone.
  const auto stale = [&](const BoxPort& p) {
    // E.g. present {syspath A, node /dev/ttyACM0}, arriving {syspath B, /dev/ttyACM0}: A leaves,
    // then B arrives.
    return p.syspath == box.syspath || p.port.path == box.port.path;
  };
  for (const BoxPort& p : present_) {
    if (stale(p)) changes.push_back(left(p));
  }
  // Erased only after the departures were copied, so they carry the old entries.
  std::erase_if(present_, stale);
  present_.push_back(box);
  changes.push_back(arrived(box));
  return changes;
}

BoxPresence::Changes BoxPresence::leave(const std::string& syspath) {
  Changes changes;
  const auto it = std::find_if(present_.begin(), present_.end(),
                               [&](const BoxPort& p) { return p.syspath == syspath; });
  // An unknown syspath gives nothing, so a repeated removal reports one departure only.
  if (it == present_.end()) return changes;
  changes.push_back(left(std::move(*it)));
  present_.erase(it);
  return changes;
}

BoxPresence::Changes BoxPresence::reconcile(const std::vector<BoxPort>& scanned) {
  Changes changes;
  const auto in = [](const std::vector<BoxPort>& list, const BoxPort& box) {
    return std::find(list.begin(), list.end(), box) != list.end();
  };
  // Any field differing counts as gone: a box whose serial changed under the same syspath leaves
  // and then arrives again.
  for (const BoxPort& p : present_) {
    if (!in(scanned, p)) changes.push_back(left(p));
  }
  std::erase_if(present_, [&](const BoxPort& p) { return !in(scanned, p); });
  for (const BoxPort& s : scanned) {
    // Checking present_ after each push means a box listed twice in the scan arrives once.
    if (in(present_, s)) continue;
    present_.push_back(s);
    changes.push_back(arrived(s));
  }
  return changes;
}

}  // namespace tavrin
