// change_held: the one way a command changes what the box should hold.
//
//   const ReassertGuard guard(link.reassert_lock());
//   return change_held(link, guard,
//       [&](DesiredState& d) { return undo_of(d.apply_lock(...)); },   // record
//       [&] { return link.send(FrameType::Lock, payload); });           // send
//
// `record` runs under the desired-state lock and returns what puts the
// record back: a callable taking the DesiredState, or a Result of one when
// the record may refuse the change (a full table), in which case nothing
// is sent and the refusal is returned. `send` runs without that lock and
// writes the change's frames. When it fails, the undo runs under the lock
// again, so the record never keeps what the box was not told, and the
// send's error is returned.
//
// Concurrency: the caller holds the link's reassert guard for the whole
// change (passed in as proof), so no other change, reapply or refresh runs
// between the record, the send and the undo.
#pragma once

#include <cassert>
#include <functional>
#include <type_traits>
#include <utility>

#include "link/link.h"
#include "link/reassert_guard.h"
#include "state/desired_state.h"
#include "util/guarded.h"
#include "util/result.h"

namespace tavrin {

namespace held_change_detail {

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

}  // namespace held_change_detail

// An undo held as a value, for a record step that returns a Result.
using HeldUndo = std::function<void(DesiredState&)>;

// An undo that puts nothing back: for changes the record keeps even when
// the send fails.
inline constexpr auto kKeepRecorded = [](DesiredState&) {};

template <class Record, class Send>
Status change_held(const Link& link, const ReassertGuard& guard, Record&& record, Send&& send) {
  assert(guard.owns_lock());
  (void)guard;
  Guarded<DesiredState>& desired = link.desired_state();
  auto recorded = [&] {
    Locked<DesiredState> state(desired);
    return record(*state);
  }();
  auto undo = [&] {
    if constexpr (held_change_detail::IsResult<decltype(recorded)>::value) {
      return std::move(recorded);
    } else {
      return Result<decltype(recorded)>(std::move(recorded));
    }
  }();
  if (!undo) return std::move(undo).error();
  Status sent = send();
  if (!sent) {
    Locked<DesiredState> state(desired);
    (*undo)(*state);
  }
  return sent;
}

}  // namespace tavrin
