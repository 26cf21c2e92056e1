// The catch registry: every live catch subscription of one link, and the
// one catch table the box must hold for all of them.
//
// CatchReg is a plain value with no lock of its own; CatchRegistry pairs it
// with the registry lock and the subscription id counter, and is the one
// thing a link keeps for catching (the reader thread shares it to deliver
// caught events).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "types/catch_event.h"
#include "types/catch_filter.h"
#include "util/bounded_queue.h"
#include "util/mutex.h"
#include "util/thread_annotations.h"

namespace tavrin {

using CatchQueue = BoundedQueue<CatchEvent>;
using DroppedCounter = std::atomic<std::uint64_t>;

inline constexpr std::size_t kCatchQueueCapacity = 256;
inline constexpr std::size_t kCatchTableCapacity = 32;

// One live subscription: its collapsed filters, its event queue (the
// registry pushes, the streams receive) and its dropped-event counter.
struct CatchSub {
  std::uint64_t id = 0;
  FilterSet filters;
  std::shared_ptr<CatchQueue> queue;
  std::shared_ptr<DroppedCounter> dropped;
};

// Thread safety: none inside; used under the registry lock.
class CatchReg {
 public:
  void add(CatchSub sub) { subs_.push_back(std::move(sub)); }
  // Removes every subscription with that id and closes its queue, so its
  // streams drain what is queued and then see the subscription ended.
  void remove(std::uint64_t id);
  void remove_all();
  // The table the box should hold: every subscription's filters merged by
  // key with the widest capture, each entry widened by the broader filters
  // that cover it, and Positive/Negative siblings folded into Both.
  FilterSet effective() const;
  // Hands a copy of the event to every subscription one of whose filters
  // matches it, without blocking: a full queue loses its oldest event and
  // the subscription's dropped counter goes up. Blocked receivers are not
  // woken yet: each queue that got the event is added to `to_wake` (once),
  // and the caller wakes them when its batch is done.
  void deliver(const CatchEvent& event, std::vector<std::shared_ptr<CatchQueue>>& to_wake) const;
  // The same for the events of one read, in order: each subscription gets
  // the ones it takes in one push (one lock, one wake-up). The last
  // subscription of the list gets its events moved, the others copies, so
  // `events` is left moved-from. `picked` is scratch
  // space, kept by the caller so that delivering allocates nothing.
  void deliver_batch(std::vector<CatchEvent>& events, std::vector<CatchEvent*>& picked) const;

  const std::vector<CatchSub>& subs() const { return subs_; }

 private:
  std::vector<CatchSub> subs_;  // in the order they were added
};

// Whether one filter of a subscription takes the event.
bool filter_matches(const CatchFilter& filter, const CatchEvent& event);

// Pure: the table for these filters, gathered in this order.
FilterSet effective_table(const std::vector<CatchFilter>& gathered);

// The registry lock, the registry and the per-link subscription id
// counter. Lock order: the link's reassert guard, then `mu`; never with the
// desired-state lock and never across a frame write.
struct CatchRegistry {
  Mutex mu;
  CatchReg reg GUARDED_BY(mu);
  std::atomic<std::uint64_t> next_id{0};
  // Caught-event frames dropped because they did not decode.
  std::atomic<std::uint64_t> malformed{0};
  // Events the reader decoded from its current read, not yet delivered,
  // and its scratch list for delivering them. Only the reader thread
  // touches these; their capacity is kept from one read to the next.
  std::vector<CatchEvent> batch;
  std::vector<CatchEvent*> picked;
};

}  // namespace tavrin
