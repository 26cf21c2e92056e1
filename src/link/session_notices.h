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
// lock, then queue lock); neither is held with any other lock of the link.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "util/deadline.h"
#include "util/mutex.h"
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

  NoticeQueue();
  ~NoticeQueue();
  NoticeQueue(const NoticeQueue&) = delete;
  NoticeQueue& operator=(const NoticeQueue&) = delete;

  void push(const SessionNotice& notice);
  // Waits until `deadline` (kNoDeadline: without limit). Closed once the
  // link is gone and nothing is left.
  Received<SessionNotice> pop_until(Instant deadline);
  std::optional<SessionNotice> try_pop();
  void close();
  // Readable while notices are queued (and once the queue is closed).
  int fd() const { return fd_; }
  std::uint64_t dropped() const;

 private:
  void update_fd_locked() REQUIRES(mu_);

  mutable Mutex mu_;
  std::condition_variable cv_;
  std::deque<SessionNotice> items_ GUARDED_BY(mu_);
  bool closed_ GUARDED_BY(mu_) = false;
  bool fd_signalled_ GUARDED_BY(mu_) = false;
  std::uint64_t dropped_ GUARDED_BY(mu_) = 0;
  const int fd_;
};

class SessionNoticeHub {
 public:
  std::shared_ptr<NoticeQueue> subscribe();
  // Stamps the notice with the time and hands it to every live queue.
  void publish(SessionEvent event, std::uint64_t reconnects, std::uint64_t restarts);
  // The link is gone: every queue is closed.
  void close();

 private:
  Mutex mu_;
  std::vector<std::weak_ptr<NoticeQueue>> queues_ GUARDED_BY(mu_);
  bool closed_ GUARDED_BY(mu_) = false;
};

}  // namespace tavrin
