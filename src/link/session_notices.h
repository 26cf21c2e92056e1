// Session notices: the changes of a session's state that a caller may want
// to learn without polling — the box went away, came back, restarted, had
// its state restored, or could not have it restored yet.
//
// The link owns one SessionNoticeHub; each subscriber gets its own
// NoticeQueue, so every subscriber sees every notice. A queue holds at
// most 64 notices (the oldest goes first and is counted) and owns an
// eventfd that is readable exactly while notices are queued, for callers
// that wait in poll()/epoll. A queue does not keep the link alive: once
// the link is gone, its queues hand out what they hold and then report the
// session gone.
//
// Concurrency: any thread may publish, subscribe, receive or close at any
// time. The hub holds its lock while it hands a notice to each queue (hub
// lock, then the queue's own); neither is held with any other lock of the
// link.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "link/counters.h"
#include "util/bounded_queue.h"
#include "util/deadline.h"
#include "util/mutex.h"
#include "util/ready_fd.h"
#include "util/received.h"

namespace tavrin {

enum class SessionEvent : std::uint8_t {
  // The port failed or was taken away for a reconnect; commands fail with
  // "transport disconnected (reconnecting)" until the box is back.
  Disconnected = 1,
  // The box was found again and its new port put in place.
  Reconnected = 2,
  // The box restarted (a hello, a changed session number, or a hello seen
  // while reconnecting); its state is being restored.
  RestartDetected = 3,
  // The desired state was sent to the box again and the box confirmed it
  // is up (after a reconnect or a restart recovery).
  StateRestored = 4,
  // Restoring the state failed; the library keeps trying.
  RecoveryFailed = 5,
};

struct SessionNotice {
  SessionEvent event = SessionEvent::Disconnected;
  // Monotonic clock reading (CLOCK_MONOTONIC) when it was published.
  std::uint64_t at_ns = 0;
  // The link's reconnect and restart counters at that moment.
  std::uint64_t reconnects = 0;
  std::uint64_t restarts = 0;
};

class NoticeQueue {
 public:
  static constexpr std::size_t kCapacity = 64;

  // Throws std::system_error when no eventfd can be made.
  NoticeQueue();
  NoticeQueue(const NoticeQueue&) = delete;
  NoticeQueue& operator=(const NoticeQueue&) = delete;

  // Queues the notice, first dropping (and counting) the oldest when full;
  // discarded once the queue is closed.
  void push(const SessionNotice& notice);
  // Waits until `deadline` (kNoDeadline: without limit). Closed once the
  // link is gone and nothing is left.
  Received<SessionNotice> pop_until(Instant deadline) { return queue_.pop_until(deadline); }
  std::optional<SessionNotice> try_pop() { return queue_.try_pop(); }
  void close() { queue_.close(); }
  // Readable while notices are queued (and once the queue is closed).
  int fd() const { return ready_->fd(); }
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  BoundedQueue<SessionNotice> queue_{kCapacity};
  // Made with the queue, so the descriptor is there before anyone polls.
  const std::shared_ptr<ReadyFd> ready_;
  std::atomic<std::uint64_t> dropped_{0};
};

class SessionNoticeHub {
 public:
  std::shared_ptr<NoticeQueue> subscribe();
  // Stamps the notice with the time and hands it to every live queue.
  void publish(SessionEvent event, std::uint64_t reconnects, std::uint64_t restarts);
  // The same, stamped with the link's reconnect and restart counters now.
  void publish(SessionEvent event, const Counters& counters) {
    const CounterValues c = counters.values();
    publish(event, c.reconnects, c.restarts);
  }
  // The link is gone: every queue is closed.
  void close();

 private:
  Mutex mu_;
  std::vector<std::weak_ptr<NoticeQueue>> queues_ GUARDED_BY(mu_);
  bool closed_ GUARDED_BY(mu_) = false;
};

}  // namespace tavrin
