/*
 * Fans session notices out to per-subscriber queues. subscribe makes a queue and keeps only a weak
 * reference to it. publish stamps a notice and pushes it to each queue still alive. close marks
 * the hub closed and closes every queue, so a later subscriber gets a queue that is already
 * closed.
 */
#include "link/session_notices.h"

#include <ctime>

namespace tavrin {

namespace {

// Nanoseconds from CLOCK_MONOTONIC's fixed starting point; for example, 2 s and 5 ns give
// 2000000005.
std::uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

NoticeQueue::NoticeQueue() : ready_(queue_.ready_fd()) {}

void NoticeQueue::push(const SessionNotice& notice) {
  if (queue_.push(notice) == PushOutcome::DroppedOldest) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
  }
}

std::shared_ptr<NoticeQueue> SessionNoticeHub::subscribe() {
  auto queue = std::make_shared<NoticeQueue>();
  MutexLock lock(mu_);
  if (closed_) {
    queue->close();
    return queue;
  }
  // Queues whose streams are gone are dropped here, so the list stays as
  // long as the live subscribers.
  std::erase_if(queues_, [](const auto& w) { return w.expired(); });
  queues_.push_back(queue);
  return queue;
}

void SessionNoticeHub::publish(SessionEvent event, std::uint64_t reconnects,
                               std::uint64_t restarts) {
  // The clock is read before the lock is taken, so the stamp does not include any wait for the
  // lock.
  const SessionNotice notice{event, monotonic_ns(), reconnects, restarts};
  MutexLock lock(mu_);
  std::erase_if(queues_, [](const auto& w) { return w.expired(); });
  for (const auto& w : queues_) {
    if (auto q = w.lock()) q->push(notice);
  }
}

void SessionNoticeHub::close() {
  MutexLock lock(mu_);
  closed_ = true;
  for (const auto& w : queues_) {
    if (auto q = w.lock()) q->close();
  }
  queues_.clear();
}

}  // namespace tavrin
