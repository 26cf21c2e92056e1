// LogStream: one receiving end of a link's log queue. Every stream of a
// session shares that queue, so each line goes to exactly one of them.
// A stream keeps the queue, not the link: once the session ends, a stream
// drains what was queued and then reports the session gone.
//
// Concurrency: any number of threads may receive on one stream, or on
// copies of it, at once; the queue does its own locking.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "link/logs.h"
#include "types/log.h"
#include "util/deadline.h"
#include "util/result.h"

namespace tavrin {

class LogStream {
 public:
  explicit LogStream(std::shared_ptr<LogQueue> queue) : queue_(std::move(queue)) {}

  // Waits without limit; DeviceDisconnected once the session is gone and
  // nothing is left queued.
  Result<LogLine> recv() const;
  // Never waits.
  std::optional<LogLine> try_recv() const;
  // Nothing on timeout or once the session is gone and nothing is queued. A
  // timeout too large for the clock waits without limit.
  template <class Rep, class Period>
  std::optional<LogLine> recv_timeout(std::chrono::duration<Rep, Period> timeout) const {
    return queue_->pop_until(deadline_after(timeout)).take();
  }
  // Polls readable while a line is queued, and once the session is gone
  // with nothing left. Shared by every stream of the session and owned by
  // the queue. Throws std::system_error when no eventfd can be made.
  int fd() const { return queue_->ready_fd()->fd(); }

 private:
  std::shared_ptr<LogQueue> queue_;
};

}  // namespace tavrin
