/*
 * Keeps the catch subscriptions and merges their filters into the one table the box holds,
 * widening captures and folding opposite directions together. effective() gathers every
 * subscription's filters for effective_table; deliver_batch and deliver match caught events
 * against each subscription's filters and push them into its queue.
 */
#include "link/catch_reg.h"

#include <algorithm>
#include <utility>

namespace tavrin {

namespace {

// Both overlaps every direction; otherwise the two must be equal.
bool overlaps(Direction a, Direction b) {
  return a == Direction::Both || b == Direction::Both || a == b;
}

// Whether a gathered filter F is broad enough to widen table entry E.
bool widens(const CatchFilter& f, const CatchFilter& e) {
  // A classless entry covers every class, so only a classless Both filter can widen it. Example:
  // entry {Axis, id 2, Positive} is widened by {no class, Both} or {Axis, no id, Positive}, but
  // not by {no class, Negative}.
  if (!e.cls) return !f.cls && f.direction == Direction::Both;
  if (!f.cls) return overlaps(f.direction, e.direction);
  if (f.cls != e.cls) return false;
  if (!e.id) return !f.id && f.direction == Direction::Both;
  if (!f.id) return overlaps(f.direction, e.direction);
  return f.id == e.id && f.direction == Direction::Both;
}

// Keys are gathered before any erasing so that the map is not changed while it is walked. A pair
// can be listed twice, once for its Positive and once for its Negative, and on the second visit
// the find fails and the pair is skipped.
void fold_opposite_siblings(FilterSet& table) {
  std::vector<std::pair<std::optional<CatchClass>, std::optional<std::uint16_t>>> pairs;
  for (const auto& [key, filter] : table) {
    if (key.direction != Direction::Both) pairs.emplace_back(key.cls, key.id);
  }
  for (const auto& [cls, id] : pairs) {
    auto p = table.find(FilterKey{cls, id, Direction::Positive});
    auto n = table.find(FilterKey{cls, id, Direction::Negative});
    if (p == table.end() || n == table.end()) continue;
    std::optional<Capture> capture = Capture::widest(p->second.capture, n->second.capture);
    table.erase(p);
    table.erase(n);
    const FilterKey both{cls, id, Direction::Both};
    if (auto b = table.find(both); b != table.end()) {
      capture = Capture::widest(capture, b->second.capture);
    }
    // The Both entry carries the widest capture of the positive, the negative and any Both entry
    // that was already there.
    table[both] = CatchFilter{cls, id, Direction::Both, capture};
  }
}

bool motion_matches(const CatchFilter& f, const MotionEvent& m) {
  const bool axis_or_any = !f.cls || *f.cls == CatchClass::Axis;
  if (!axis_or_any) return false;
  // A rest event, with no axis moving, matches any axis or classless filter whatever its id or
  // direction.
  if (m.is_rest()) return true;
  // The axes are numbered 0 to 3 in the order x, y, wheel, pan, and that index is what a filter's
  // id is compared with. Example: y = -3 matches {Axis, id 1, Negative} but not {Axis, id 1,
  // Positive}.
  const std::int16_t deltas[] = {m.x, m.y, m.wheel, m.pan};
  for (std::uint16_t axis = 0; axis < 4; ++axis) {
    const std::int16_t d = deltas[axis];
    if (d == 0) continue;
    const Direction sign = d > 0 ? Direction::Positive : Direction::Negative;
    if (f.direction != Direction::Both && f.direction != sign) continue;
    if (!f.cls || !f.id || *f.id == axis) return true;
  }
  return false;
}

// An event whose direction is Both is taken by a filter of any direction.
bool direction_takes(Direction filter, Direction event) {
  return event == Direction::Both || filter == Direction::Both || filter == event;
}

bool usage_matches(const CatchFilter& f, const UsageEvent& u) {
  if (f.cls && raw(*f.cls) != raw(u.cls)) return false;
  return direction_takes(f.direction, u.edge);
}

bool traffic_matches(const CatchFilter& f, const TrafficEvent& t) {
  // The id is only checked when the filter names a class; a classless filter takes any traffic
  // whose direction it accepts.
  if (f.cls && (*f.cls != t.cls || (f.id && *f.id != t.id))) return false;
  return direction_takes(f.direction, t.direction);
}

}  // namespace

bool filter_matches(const CatchFilter& filter, const CatchEvent& event) {
  if (const MotionEvent* m = event.motion()) return motion_matches(filter, *m);
  if (const UsageEvent* u = event.usage()) return usage_matches(filter, *u);
  // An event that is neither motion nor usage is handled as traffic.
  return traffic_matches(filter, *event.traffic());
}

FilterSet effective_table(const std::vector<CatchFilter>& gathered) {
  // After collapsing, each entry's capture is widened by every gathered filter broad enough to
  // cover it, before opposite siblings are folded.
  FilterSet table = collapse(gathered);
  for (auto& [key, entry] : table) {
    for (const CatchFilter& f : gathered) {
      if (widens(f, entry)) entry.capture = Capture::widest(entry.capture, f.capture);
    }
  }
  fold_opposite_siblings(table);
  return table;
}

void CatchReg::remove(std::uint64_t id) {
  std::erase_if(subs_, [id](const CatchSub& s) {
    if (s.id != id) return false;
    // The removed subscription's queue is closed before it leaves the list.
    s.queue->close();
    return true;
  });
}

void CatchReg::remove_all() {
  for (const CatchSub& s : subs_) s.queue->close();
  subs_.clear();
}

FilterSet CatchReg::effective() const {
  std::vector<CatchFilter> gathered;
  for (const CatchSub& s : subs_) {
    for (const auto& [key, filter] : s.filters) gathered.push_back(filter);
  }
  return effective_table(gathered);
}

namespace {

bool sub_takes(const CatchSub& s, const CatchEvent& event) {
  return std::any_of(s.filters.begin(), s.filters.end(),
                     [&](const auto& entry) { return filter_matches(entry.second, event); });
}

// The kinds of event (one bit per alternative of CatchEvent::body) of
// which a filter set takes every event whatever its fields: motion for a
// filter of every axis (or every class) in both directions, usage reports
// and traffic for a filter of every class in both directions.
unsigned kinds_taken_whole(const FilterSet& filters) {
  unsigned kinds = 0;
  for (const auto& [key, f] : filters) {
    if (f.direction != Direction::Both) continue;
    // A classless Both filter takes all three kinds at once, so the scan stops. Only an Axis
    // filter without an id sets a bit on its own, the motion bit.
    if (!f.cls) return 0b111;
    if (*f.cls == CatchClass::Axis && !f.id) kinds |= 1u << 0;
  }
  return kinds;
}

// The bit is the index of the body's alternative, which gives bit 0 for motion.
unsigned kind_bit(const CatchEvent& e) { return 1u << e.body.index(); }

}  // namespace

// picked is reused for each subscription: it is cleared and then refilled with pointers into
// events.
void CatchReg::deliver_batch(std::vector<CatchEvent>& events,
                             std::vector<CatchEvent*>& picked) const {
  const auto copies = [](CatchEvent* e) -> const CatchEvent& { return *e; };
  const auto moves = [](CatchEvent* e) -> CatchEvent&& { return std::move(*e); };
  for (std::size_t i = 0; i < subs_.size(); ++i) {
    const CatchSub& s = subs_[i];
    const unsigned whole = kinds_taken_whole(s.filters);
    picked.clear();
    for (CatchEvent& e : events) {
      // A kind the subscription takes whole skips the per-filter matching.
      if ((whole & kind_bit(e)) != 0 || sub_takes(s, e)) picked.push_back(&e);
    }
    if (picked.empty()) continue;
    // The last subscription may take the events themselves: no later one
    // needs them.
    const BatchOutcome outcome = i + 1 == subs_.size()
                                     ? s.queue->push_all(picked, moves)
                                     : s.queue->push_all(picked, copies);
    if (outcome.dropped > 0) s.dropped->fetch_add(outcome.dropped, std::memory_order_relaxed);
  }
}

// The path for a single event: pushes go out quietly, and each distinct queue is added to to_wake
// once, however many events it takes.
void CatchReg::deliver(const CatchEvent& event,
                       std::vector<std::shared_ptr<CatchQueue>>& to_wake) const {
  for (const CatchSub& s : subs_) {
    if (!sub_takes(s, event)) continue;
    if (s.queue->push_quiet(event) == PushOutcome::DroppedOldest) {
      s.dropped->fetch_add(1, std::memory_order_relaxed);
    }
    if (std::find(to_wake.begin(), to_wake.end(), s.queue) == to_wake.end()) {
      to_wake.push_back(s.queue);
    }
  }
}

}  // namespace tavrin
