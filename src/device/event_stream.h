// EventStream: the caller's end of one catch subscription.
//
// Copies share the subscription's queue (each event goes to one of them),
// its dropped counter and its CatchGuard; when the last copy goes, the
// guard ends the subscription on the releasing thread (it takes the link's
// reassert guard and may write catch-table frames). Each copy keeps the
// link alive.
//
// Concurrency: any number of threads may receive on one stream or on its
// copies at once; the queue locks for itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "link/link.h"
#include "types/catch_event.h"
#include "util/deadline.h"
#include "util/received.h"
#include "util/result.h"

namespace tavrin {

// Ends a subscription when the last stream sharing it lets go.
class CatchGuard {
 public:
  CatchGuard(Link link, std::uint64_t id) : link_(std::move(link)), id_(id) {}
  ~CatchGuard() { link_.catch_unsubscribe(id_); }
  CatchGuard(const CatchGuard&) = delete;
  CatchGuard& operator=(const CatchGuard&) = delete;

  std::uint64_t id() const { return id_; }

 private:
  Link link_;
  std::uint64_t id_;
};

class EventStream {
 public:
  EventStream(const Link& link, CatchSubscription sub);

  // Waits without limit; DeviceDisconnected once the subscription has
  // ended and nothing is left queued.
  Result<CatchEvent> recv() const;
  std::optional<CatchEvent> try_recv() const;
  // A timeout too large for the clock waits without limit.
  template <class Rep, class Period>
  std::optional<CatchEvent> recv_timeout(std::chrono::duration<Rep, Period> timeout) const {
    return recv_until(deadline_after(timeout)).take();
  }
  Received<CatchEvent> recv_until(Instant deadline) const { return queue_->pop_until(deadline); }

  // The subscription still exists (its queue is not closed).
  bool is_connected() const { return !queue_->is_closed(); }
  std::uint64_t dropped() const { return dropped_->load(std::memory_order_relaxed); }
  std::uint64_t id() const { return guard_->id(); }
  // Polls readable while an event waits, and once the subscription has
  // ended with nothing left. Owned by the stream. Throws std::system_error
  // when no eventfd can be made.
  int fd() const { return ready()->fd(); }
  std::shared_ptr<ReadyFd> ready() const { return queue_->ready_fd(); }

 private:
  std::shared_ptr<CatchQueue> queue_;
  std::shared_ptr<DroppedCounter> dropped_;
  std::shared_ptr<CatchGuard> guard_;
};

}  // namespace tavrin
