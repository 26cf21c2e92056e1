#include "sim/pty_box.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "sim/line_pacer.h"

namespace tavrin::sim {

namespace {

using namespace std::chrono_literals;

constexpr auto kInputLatency = 1000us;
// A host that stops reading cannot stall the box for longer than this per
// write; what does not fit is dropped, as a real bridge would.
constexpr auto kWriteGiveUp = 200ms;
constexpr int kHangupPauseMs = 10;

// Closes the descriptors of a half-built pty and passes the error on.
Error fail_open(int err, std::initializer_list<int> fds) {
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  return Error::io_os(err);
}

bool set_flag(int fd, int get, int set, int flag) {
  const int flags = ::fcntl(fd, get);
  return flags >= 0 && ::fcntl(fd, set, flags | flag) == 0;
}

// The host-to-box direction of a paced link: bytes are stamped when the
// box reads them off the pty and handed to the box when the line would
// have delivered them (after the latency, at the line's rate), so the
// serving thread keeps reading while earlier bytes are still on the wire.
class InboundLine {
 public:
  // At most this much is on the wire at once; a real bridge buffers less.
  static constexpr std::size_t kMaxInFlight = 64 * 1024;

  explicit InboundLine(std::chrono::microseconds latency) : pacer_(latency) {}

  bool has_room() const { return in_flight_ < kMaxInFlight; }

  void take(std::span<const std::uint8_t> bytes) {
    const auto due = pacer_.arrival(bytes.size(), LinePacer::Clock::now());
    queue_.push_back({due, Bytes(bytes.begin(), bytes.end())});
    in_flight_ += bytes.size();
  }

  // Until the next bytes arrive, or `idle_ms` when none are on the way.
  // How long until the first bytes on the wire are due; none while the
  // wire is empty.
  std::optional<timespec> time_to_next() const {
    if (queue_.empty()) return std::nullopt;
    const auto left = queue_.front().due - LinePacer::Clock::now();
    const auto ns = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  }

  void deliver_due(Box& box) {
    const auto now = LinePacer::Clock::now();
    while (!queue_.empty() && queue_.front().due <= now) {
      Bytes bytes = std::move(queue_.front().bytes);
      queue_.pop_front();
      in_flight_ -= bytes.size();
      box.feed(bytes);
    }
  }

 private:
  struct Pending {
    LinePacer::Clock::time_point due;
    Bytes bytes;
  };

  LinePacer pacer_;
  std::deque<Pending> queue_;
  std::size_t in_flight_ = 0;
};

bool make_raw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

// Writes the box's output to the master, paced when asked.
class PtyBox::MasterSink : public ByteSink {
 public:
  MasterSink(int fd, bool pace) : fd_(fd) {
    if (pace) pacer_.emplace(0us);
  }

  void write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    if (pacer_) pacer_->wait(bytes.size());
    write_fully(bytes);
  }

  // No write reaches the master after this returns.
  void close() {
    std::lock_guard lock(mutex_);
    fd_ = -1;
  }

 private:
  void write_fully(std::span<const std::uint8_t> bytes) {
    const auto give_up = std::chrono::steady_clock::now() + kWriteGiveUp;
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      if (left <= 0ms) return;
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    }
  }

  std::mutex mutex_;
  int fd_;
  std::optional<LinePacer> pacer_;
};

Result<std::unique_ptr<PtyBox>> PtyBox::open(std::shared_ptr<Box> box, PtyOptions options) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return Error::io_os(errno);
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) return fail_open(errno, {master});
  return serve_master(std::move(box), master, options);
}

Result<std::unique_ptr<PtyBox>> PtyBox::adopt(std::shared_ptr<Box> box, int master,
                                              PtyOptions options) {
  const int own = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return Error::io_os(errno);
  return serve_master(std::move(box), own, options);
}

Result<std::unique_ptr<PtyBox>> PtyBox::serve_master(std::shared_ptr<Box> box, int master,
                                                     PtyOptions options) {
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0 ||
      !set_flag(master, F_GETFD, F_SETFD, FD_CLOEXEC) ||
      !set_flag(master, F_GETFL, F_SETFL, O_NONBLOCK)) {
    return fail_open(errno, {master});
  }
  const int own_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (own_slave < 0) return fail_open(errno, {master});
  if (!make_raw(own_slave)) return fail_open(errno, {master, own_slave});
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return fail_open(errno, {master, own_slave});
  return std::unique_ptr<PtyBox>(
      new PtyBox(std::move(box), master, own_slave, wake, name, options));
}

PtyBox::PtyBox(std::shared_ptr<Box> box, int master, int own_slave, int wake,
               std::string slave_path, PtyOptions options)
    : box_(std::move(box)),
      master_(master),
      own_slave_(own_slave),
      wake_(wake),
      slave_path_(std::move(slave_path)),
      options_(options),
      sink_(std::make_shared<MasterSink>(master, options.pace)) {
  box_->attach(sink_);
  server_ = std::thread([this] { serve(); });
}

PtyBox::~PtyBox() {
  unplug();
  ::close(wake_);
}

void PtyBox::unplug() {
  if (unplugged_.exchange(true)) return;
  stop_serving();
  box_->detach(sink_.get());
  sink_->close();
  ::close(master_);
  ::close(own_slave_);
}

void PtyBox::stop_serving() {
  stopping_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  if (server_.joinable()) server_.join();
}

void PtyBox::serve() {
  std::optional<InboundLine> line;
  if (options_.pace) {
    line.emplace(kInputLatency);
    // The kernel may stretch a timed wait by its slack (50 us by default);
    // the paced line should wake when its bytes are due.
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
  }
  std::uint8_t buf[4096];
  while (!stopping_) {
    // While bytes are on their way, read no more than the line holds; the
    // host then waits on the pty as it would on a busy port.
    const bool room = !line || line->has_room();
    pollfd fds[2] = {{master_, static_cast<short>(room ? POLLIN : 0), 0}, {wake_, POLLIN, 0}};
    // Only bytes due on the paced line end the wait by time; new input or
    // the stop request wake it otherwise.
    const std::optional<timespec> wait = line ? line->time_to_next() : std::nullopt;
    const int r = ::ppoll(fds, 2, wait ? &*wait : nullptr, nullptr);
    if (r < 0 && errno != EINTR) return;
    if (r > 0 && fds[1].revents != 0) return;
    bool hung_up = false;
    if (r > 0 && (fds[0].revents & POLLIN)) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      const std::span<const std::uint8_t> bytes(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
      if (n > 0 && line) line->take(bytes);
      if (n > 0 && !line) box_->feed(bytes);
      hung_up = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
    } else if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
      hung_up = true;
    }
    if (line) line->deliver_due(*box_);
    // No slave end open at the moment: pause instead of spinning on it,
    // though a stop request still ends the pause at once.
    if (hung_up) {
      pollfd stop{wake_, POLLIN, 0};
      ::poll(&stop, 1, kHangupPauseMs);
    }
  }
}

}  // namespace tavrin::sim
