#include "link/session_notices.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace tavrin {

namespace {

std::uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

int make_eventfd() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

}  // namespace

NoticeQueue::NoticeQueue() : fd_(make_eventfd()) {}

NoticeQueue::~NoticeQueue() { ::close(fd_); }

// The eventfd counter is 1 while something is queued or the queue is
// closed, else 0; only this queue's own lock holder changes it.
void NoticeQueue::update_fd_locked() {
  const bool want = closed_ || !items_.empty();
  if (want == fd_signalled_) return;
  if (want) {
    const std::uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
  } else {
    std::uint64_t value = 0;
    (void)!::read(fd_, &value, sizeof value);
  }
  fd_signalled_ = want;
}

void NoticeQueue::push(const SessionNotice& notice) {
  {
    MutexLock lock(mu_);
    if (closed_) return;
    if (items_.size() == kCapacity) {
      items_.pop_front();
      ++dropped_;
    }
    items_.push_back(notice);
    update_fd_locked();
  }
  cv_.notify_all();
}

Received<SessionNotice> NoticeQueue::pop_until(Instant deadline) {
  MutexLock lock(mu_);
  while (items_.empty() && !closed_) {
    if (deadline == kNoDeadline) {
      cv_.wait(lock.native());
    } else if (cv_.wait_until(lock.native(), deadline) == std::cv_status::timeout) {
      if (items_.empty() && !closed_) return Received<SessionNotice>::make_timeout();
    }
  }
  if (items_.empty()) return Received<SessionNotice>::make_disconnected();
  SessionNotice n = items_.front();
  items_.pop_front();
  update_fd_locked();
  return Received<SessionNotice>::make_value(n);
}

std::optional<SessionNotice> NoticeQueue::try_pop() {
  MutexLock lock(mu_);
  if (items_.empty()) return std::nullopt;
  SessionNotice n = items_.front();
  items_.pop_front();
  update_fd_locked();
  return n;
}

void NoticeQueue::close() {
  {
    MutexLock lock(mu_);
    closed_ = true;
    update_fd_locked();
  }
  cv_.notify_all();
}

std::uint64_t NoticeQueue::dropped() const {
  MutexLock lock(mu_);
  return dropped_;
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
