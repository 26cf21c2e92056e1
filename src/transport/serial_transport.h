// The transport over one serial port (the box's USB serial bridge).
//
// The port is opened once and held through two descriptors on the same open
// file: one used only by read(), one only by write_all(), each behind its
// own mutex, so a read waiting for data never delays a write.
//
// The open file is non-blocking: a write never waits on the port itself but
// in poll(POLLOUT) against its deadline, so a box that stops reading (its
// endpoint NAKing, the output buffer full) cannot hold a writer for ever.
// A write that misses its deadline may have left half a frame on the wire;
// it fails the transport (abort()), so the reader takes its failure path.
//
// Concurrency: read() and write_all() may run at the same time on different
// threads; concurrent calls in the same direction are serialised by that
// direction's mutex (the write mutex is taken against the write's
// deadline). interrupt_read() and abort() may be called from any thread at
// any time. Destruction must wait until no call is running (shared
// ownership).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string_view>

#include "transport/transport.h"
#include "util/mutex.h"

namespace tavrin {

class SerialTransport final : public Transport {
 public:
  // The line rate the box's bridge runs at.
  static constexpr std::uint32_t kBaudRate = 6'000'000;

  // Opens `path` at 6 000 000 baud, 8N1, raw, no flow control, leaving the
  // modem lines alone, and holds it for this transport alone until it is
  // destroyed: exclusive use (TIOCEXCL) stays on and an exclusive flock is
  // held, so a second open, from this process or another, fails at once
  // with "io error: <path> is busy: ...". Input received before the open is
  // discarded. Other errors are Error::Io naming the path and the problem
  // with the system's description, e.g. "io error: /dev/null is not a
  // serial port: Inappropriate ioctl for device (os error 25)".
  static Result<std::shared_ptr<SerialTransport>> open(std::string_view path);

  ~SerialTransport() override;
  SerialTransport(const SerialTransport&) = delete;
  SerialTransport& operator=(const SerialTransport&) = delete;

  std::string describe() const override;
  // Writes every byte within kWriteTimeout, waiting while the output buffer
  // is full. A port that has gone away fails with Error::Io.
  Status write_all(std::span<const std::uint8_t> bytes) override;
  // Writes every byte by `deadline`. Missing it fails with Error::Io ("write
  // timed out: the box is not reading") and fails the transport.
  Status write_all_until(std::span<const std::uint8_t> bytes, Instant deadline) override;
  // Waits at most 100 ms for data and returns what arrived (0 on timeout or
  // after interrupt_read()). A port that has gone away (hang-up, error, end
  // of file) fails with Error::Io rather than reading as idle.
  Result<std::size_t> read(std::span<std::uint8_t> buf) override;
  // The same, waiting until `deadline`; kNoDeadline waits until data
  // arrives, the port fails, or interrupt_read() / abort() is called.
  Result<std::size_t> read_until(std::span<std::uint8_t> buf, Instant deadline) override;
  // Wakes a read that is waiting now, or else makes the next read return 0
  // at once.
  void interrupt_read() override;
  // Fails the transport: waiting reads and writes return Error::Io at once,
  // and so does every later call.
  void abort() override;
  bool failed() const { return failed_.load(std::memory_order_acquire); }

  // The descriptor read() uses, for inspecting the line settings.
  int read_fd() const { return read_fd_; }
  // The port's device number (st_rdev), 0 when it could not be read.
  dev_t device_number() const { return device_; }

 private:
  SerialTransport(int read_fd, int write_fd, int wake_fd, int abort_fd, dev_t device);

  Result<std::size_t> read_ready(std::span<std::uint8_t> buf, short revents);
  Status write_locked(std::span<const std::uint8_t> bytes, Instant deadline)
      REQUIRES(write_mutex_);
  Status wait_writable(Instant deadline) REQUIRES(write_mutex_);
  void drain_wake();

  const int read_fd_;
  const int write_fd_;
  const int wake_fd_;   // eventfd that interrupt_read() signals
  const int abort_fd_;  // eventfd that abort() signals; never drained
  const dev_t device_;
  std::atomic<bool> failed_{false};
  Mutex read_mutex_;
  TimedMutex write_mutex_;
};

}  // namespace tavrin
