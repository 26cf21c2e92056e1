#include "device/box_monitor.h"

#include <poll.h>
#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <system_error>

namespace tavrin {

namespace {

std::uint64_t monitor_clock_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

bool same_serial(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An epoll descriptor readable while either of the two is.
Result<int> epoll_over(int a, int b) {
  const int fd = ::epoll_create1(EPOLL_CLOEXEC);
  if (fd < 0) return Error::io_os(errno, "cannot watch for boxes: epoll: ");
  for (const int watched : {a, b}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = watched;
    if (::epoll_ctl(fd, EPOLL_CTL_ADD, watched, &ev) < 0) {
      const int err = errno;
      ::close(fd);
      return Error::io_os(err, "cannot watch for boxes: epoll: ");
    }
  }
  return fd;
}

// Milliseconds for poll() until `deadline`, rounded up; -1 for none.
int poll_ms_until(Instant deadline) {
  if (deadline == kNoDeadline) return -1;
  const auto left = deadline - SteadyClock::now();
  if (left <= SteadyClock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(ms);
}

}  // namespace

class BoxMonitor::Visit {
 public:
  explicit Visit(BoxMonitor& m) : m_(m) {
    MutexLock lock(m_.mu_);
    ++m_.callers_;
  }
  ~Visit() {
    MutexLock lock(m_.mu_);
    if (--m_.callers_ == 0 && m_.closing_) m_.idle_.notify_all();
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

 private:
  BoxMonitor& m_;
};

Result<std::unique_ptr<BoxMonitor>> BoxMonitor::open(MonitorOptions options) {
  auto events = TtyEvents::open();
  if (!events) return std::move(events).error();
  std::unique_ptr<ReadyFd> ready;
  try {
    ready = std::make_unique<ReadyFd>();
  } catch (const std::system_error& e) {
    return Error::io_os(e.code().value(), "cannot watch for boxes: eventfd: ");
  }
  auto poll_fd = epoll_over((*events)->fd(), ready->fd());
  if (!poll_fd) return std::move(poll_fd).error();
  std::unique_ptr<BoxMonitor> monitor(
      new BoxMonitor(std::move(options), std::move(*events), std::move(ready), *poll_fd));
  monitor->start();
  return monitor;
}

BoxMonitor::BoxMonitor(MonitorOptions options, std::unique_ptr<TtyEvents> events,
                       std::unique_ptr<ReadyFd> ready, int poll_fd)
    : options_(std::move(options)),
      events_fd_(events->fd()),
      ready_(std::move(ready)),
      poll_fd_(poll_fd),
      events_(std::move(events)) {}

BoxMonitor::~BoxMonitor() {
  close();
  ::close(poll_fd_);
}

// Listening began before the scan, so a box that comes or goes meanwhile
// is in the scan, in the events, or both; BoxPresence makes each count once.
void BoxMonitor::start() {
  std::vector<BoxPort> present = scan_box_ports();
  std::erase_if(present, [&](const BoxPort& box) { return !wanted(box); });
  MutexLock lock(mu_);
  const auto changes = presence_.reconcile(present);
  if (options_.enumerate) queue(changes);
}

bool BoxMonitor::wanted(const BoxPort& box) const {
  if (!options_.serial) return true;
  return box.port.serial && same_serial(*box.port.serial, *options_.serial);
}

void BoxMonitor::queue(const BoxPresence::Changes& changes) {
  const std::uint64_t now = monitor_clock_ns();
  for (const PresenceChange& change : changes) queued_.push_back({change.kind, now, change.box});
  ready_->set(ReadyFd::kItems, !queued_.empty());
}

void BoxMonitor::apply(const TtyEvent& event) {
  switch (event.kind) {
    case TtyEvent::Kind::Overflow: {
      std::vector<BoxPort> present = scan_box_ports();
      std::erase_if(present, [&](const BoxPort& box) { return !wanted(box); });
      queue(presence_.reconcile(present));
      return;
    }
    case TtyEvent::Kind::Removed:
      queue(presence_.leave(event.syspath));
      return;
    case TtyEvent::Kind::Appeared:
      if (!event.old_syspath.empty()) queue(presence_.leave(event.old_syspath));
      if (event.box && wanted(*event.box)) {
        queue(presence_.arrive(*event.box));
      } else {
        queue(presence_.leave(event.syspath));
      }
      return;
  }
}

std::optional<HotplugRecord> BoxMonitor::take() {
  while (queued_.empty()) {
    auto event = events_->next();
    if (!event) return std::nullopt;
    apply(*event);
  }
  HotplugRecord record = std::move(queued_.front());
  queued_.pop_front();
  ready_->set(ReadyFd::kItems, !queued_.empty());
  return record;
}

std::optional<HotplugRecord> BoxMonitor::try_recv() {
  Visit visit(*this);
  MutexLock lock(mu_);
  if (closing_) return std::nullopt;
  return take();
}

Received<HotplugRecord> BoxMonitor::recv_until(Instant deadline) {
  Visit visit(*this);
  for (;;) {
    {
      MutexLock lock(mu_);
      if (closing_) return Received<HotplugRecord>::make_disconnected();
      if (auto record = take()) return Received<HotplugRecord>::make_value(std::move(*record));
    }
    if (!wait(deadline)) return Received<HotplugRecord>::make_timeout();
  }
}

bool BoxMonitor::wait(Instant deadline) const {
  pollfd fds[2] = {{events_fd_, POLLIN, 0}, {ready_->fd(), POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, poll_ms_until(deadline));
    if (n > 0) return true;
    if (n == 0) {
      // poll's millisecond timeout rounds up, so the deadline has passed.
      if (deadline != kNoDeadline && SteadyClock::now() >= deadline) return false;
      continue;
    }
    if (errno != EINTR) return false;
  }
}

void BoxMonitor::close() {
  MutexLock lock(mu_);
  if (!closing_) {
    closing_ = true;
    ready_->set(ReadyFd::kEnded, true);
  }
  while (callers_ > 0) idle_.wait(lock.native());
}

}  // namespace tavrin
