// InputStream: decoded input edges from a catch subscription of input
// classes. Built on an EventStream; caught events are pumped through an
// EdgeTracker as the caller receives, and what they yield waits in a
// pending queue.
//
// Concurrency: one reader. The pending queue and the held sets are not
// shared: use one InputStream from one thread at a time.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "device/edge_tracker.h"
#include "device/event_stream.h"
#include "types/input_event.h"
#include "util/deadline.h"
#include "util/result.h"

namespace tavrin {

class InputStream {
 public:
  InputStream(EventStream events, std::vector<CatchFilter> filters)
      : events_(std::move(events)), tracker_(std::move(filters)) {}

  // Waits without limit; DeviceDisconnected once the subscription has ended
  // and nothing is pending or queued.
  Result<InputEvent> recv();
  // Drains queued caught events until one yields input; never waits.
  std::optional<InputEvent> try_recv();
  // A timeout too large for the clock waits without limit.
  template <class Rep, class Period>
  std::optional<InputEvent> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
    return recv_until(deadline_after(timeout));
  }
  std::optional<InputEvent> recv_until(Instant deadline);

  // Input events are pending or the subscription still exists.
  bool is_connected() const { return !pending_.empty() || events_.is_connected(); }
  // Caught events the registry discarded for this subscription.
  std::uint64_t dropped() const { return events_.dropped(); }
  const std::vector<Usage>& held(Class cls) const { return tracker_.held(cls); }
  // Polls readable while an input event is pending or a caught event waits
  // (which may pump to nothing), and once the stream has ended. Throws
  // std::system_error when no eventfd can be made.
  int fd();

  // Turns one caught event into pending input events.
  void pump(const CatchEvent& event);

 private:
  std::optional<InputEvent> take_pending();

  EventStream events_;
  EdgeTracker tracker_;
  std::deque<InputEvent> pending_;
  std::shared_ptr<ReadyFd> ready_;  // set once fd() was asked for
};

}  // namespace tavrin
