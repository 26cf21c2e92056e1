#include "transport/serial_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "transport/open_error.h"
#include "transport/termios2.h"
#include "util/timings.h"

namespace tavrin {

namespace {

constexpr short kGoneEvents = POLLHUP | POLLERR | POLLNVAL;

// Closes its descriptor unless released; keeps open() free of cleanup paths.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// O_NONBLOCK keeps open() from waiting for a carrier on ports without
// CLOCAL, and stays: reads and writes wait in poll() against their
// deadlines, never in the port itself. (The flag belongs to the open file,
// so the duplicated write descriptor shares it.)
int open_port(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

// poll()'s timeout for `deadline`: -1 without one, else the milliseconds
// left, rounded up so a wait never ends just before its deadline.
int poll_timeout(Instant deadline) {
  if (deadline == kNoDeadline) return -1;
  const auto left = deadline - SteadyClock::now();
  if (left <= SteadyClock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(ms);
}

Error write_timed_out() { return Error::io("write timed out: the box is not reading"); }

Error transport_failed() { return Error::io_os(EIO); }

// Claims the port for this session alone. Two readers on one tty split its
// bytes between them, so a second program on the box would steal this
// session's replies and log lines. The advisory lock stops every program
// built on this library, root included; it goes with the last descriptor
// of this open file (the writer's duplicate shares it). Returns 0 or errno.
int lock_port(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) == -1) {
    if (errno != EINTR) return errno == EWOULDBLOCK ? EBUSY : errno;
  }
  return 0;
}

// Sets up the line on a freshly opened and locked port. Returns 0 or errno.
int prepare_port(int fd) {
  if (int err = tty::configure_raw_8n1(fd, SerialTransport::kBaudRate)) return err;
  // Bytes left over from an earlier session would only confuse the decoder;
  // a failure to discard them is harmless.
  (void)tty::discard_input(fd);
  // Exclusive use stays on while the session holds the port: any further
  // open() fails with EBUSY (except for root, whom the lock above stops),
  // which keeps terminal programs and modem managers off the line. Set
  // last, so that no failed open leaves it behind.
  return tty::set_exclusive(fd, true);
}

}  // namespace

Result<std::shared_ptr<SerialTransport>> SerialTransport::open(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return Error::io_os(EINVAL, "the port path contains a NUL byte: ");
  }
  FdGuard port(open_port(std::string(path)));
  if (port.get() < 0) return open_error(path, errno);
  if (int err = lock_port(port.get())) return open_error(path, err);
  if (int err = prepare_port(port.get())) return open_error(path, err);
  struct stat st {};
  const dev_t device = ::fstat(port.get(), &st) == 0 ? st.st_rdev : 0;
  FdGuard writer(::fcntl(port.get(), F_DUPFD_CLOEXEC, 0));
  if (writer.get() < 0) return open_error(path, errno);
  FdGuard wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.get() < 0) return open_error(path, errno);
  FdGuard abort_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (abort_fd.get() < 0) return open_error(path, errno);
  return std::shared_ptr<SerialTransport>(new SerialTransport(
      port.release(), writer.release(), wake.release(), abort_fd.release(), device));
}

SerialTransport::SerialTransport(int read_fd, int write_fd, int wake_fd, int abort_fd,
                                 dev_t device)
    : read_fd_(read_fd), write_fd_(write_fd), wake_fd_(wake_fd), abort_fd_(abort_fd),
      device_(device) {}

// The port is free again once this returns: exclusive use is switched off
// (on a pseudo-terminal the flag would outlive the descriptors) and closing
// the last descriptor drops the lock.
SerialTransport::~SerialTransport() {
  (void)tty::set_exclusive(read_fd_, false);
  ::close(abort_fd_);
  ::close(wake_fd_);
  ::close(write_fd_);
  ::close(read_fd_);
}

std::string SerialTransport::describe() const { return "SerialTransport { .. }"; }

Status SerialTransport::write_all(std::span<const std::uint8_t> bytes) {
  return write_all_until(bytes, deadline_after(kWriteTimeout));
}

Status SerialTransport::write_all_until(std::span<const std::uint8_t> bytes, Instant deadline) {
  if (failed()) return transport_failed();
  if (!write_mutex_.try_lock_until(deadline)) return write_timed_out();
  const Status written = write_locked(bytes, deadline);
  write_mutex_.unlock();
  return written;
}

Status SerialTransport::write_locked(std::span<const std::uint8_t> bytes, Instant deadline) {
  while (!bytes.empty()) {
    if (failed()) return transport_failed();
    const ssize_t n = ::write(write_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    } else if (n == 0) {
      return Error::io_os(EIO);  // a terminal never accepts nothing; don't spin
    } else if (errno == EAGAIN) {
      const Status ready = wait_writable(deadline);
      if (!ready) {
        // The box stopped reading (or the transport was aborted). Half a
        // frame may be on the wire and would garble whatever follows it:
        // the transport is done, and the reader takes its failure path.
        abort();
        return ready;
      }
    } else if (errno != EINTR) {
      return Error::io_os(errno);
    }
  }
  return {};
}

Status SerialTransport::wait_writable(Instant deadline) {
  pollfd p[2] = {{write_fd_, POLLOUT, 0}, {abort_fd_, POLLIN, 0}};
  for (;;) {
    const int r = ::poll(p, 2, poll_timeout(deadline));
    if (r == -1 && errno == EINTR) continue;
    if (r == -1) return Error::io_os(errno);
    if (r == 0) return write_timed_out();
    if (p[1].revents & POLLIN) return transport_failed();
    if (p[0].revents & POLLNVAL) return Error::io_os(EBADF);
    // On hang-up or error the next write reports the cause itself.
    return {};
  }
}

Result<std::size_t> SerialTransport::read(std::span<std::uint8_t> buf) {
  return read_until(buf, deadline_after(kTransportReadWait));
}

Result<std::size_t> SerialTransport::read_until(std::span<std::uint8_t> buf, Instant deadline) {
  MutexLock lock(read_mutex_);
  if (failed()) return transport_failed();
  if (buf.empty()) return std::size_t{0};
  pollfd fds[3] = {{read_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {abort_fd_, POLLIN, 0}};
  const int r = ::poll(fds, 3, poll_timeout(deadline));
  if (r == 0 || (r == -1 && errno == EINTR)) return std::size_t{0};
  if (r == -1) return Error::io_os(errno);
  if (fds[2].revents & POLLIN) return transport_failed();
  if (fds[1].revents & POLLIN) {
    drain_wake();
    return std::size_t{0};
  }
  return read_ready(buf, fds[0].revents);
}

// The port reported readiness (data, or hang-up/error). Data still buffered
// is returned first; an end of file or a hang-up without data is the port
// going away and must not read as an idle line, or the caller would never
// notice the loss.
Result<std::size_t> SerialTransport::read_ready(std::span<std::uint8_t> buf, short revents) {
  if (revents & POLLNVAL) return Error::io_os(EBADF);
  const ssize_t n = ::read(read_fd_, buf.data(), buf.size());
  if (n > 0) return static_cast<std::size_t>(n);
  if (n == 0) return Error::io_os(EIO);
  if (errno == EINTR || errno == EAGAIN) {
    if (revents & kGoneEvents) return Error::io_os(EIO);
    return std::size_t{0};
  }
  return Error::io_os(errno);
}

void SerialTransport::interrupt_read() {
  const std::uint64_t one = 1;
  // The counter saturates only after 2^64-2 wakes; a failed write just means
  // a wake is already pending.
  (void)!::write(wake_fd_, &one, sizeof one);
}

void SerialTransport::abort() {
  failed_.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  (void)!::write(abort_fd_, &one, sizeof one);
}

void SerialTransport::drain_wake() {
  std::uint64_t count = 0;
  (void)!::read(wake_fd_, &count, sizeof count);
}

}  // namespace tavrin
