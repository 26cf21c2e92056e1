// The byte transport a link reads and writes: the serial port, the
// placeholder used while reconnecting, or (in tests) the box simulator.
//
// Concurrency: read() and write_all() may run at the same time on different
// threads (the reader thread reads while callers write); each implementation
// protects itself. Transports are held by shared_ptr: the link's slot and
// any thread using it at the moment each hold a share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "util/deadline.h"
#include "util/result.h"

namespace tavrin {

class Transport {
 public:
  virtual ~Transport() = default;

  // A short description for diagnostics.
  virtual std::string describe() const = 0;
  // Writes every byte or fails with Error::Io.
  virtual Status write_all(std::span<const std::uint8_t> bytes) = 0;
  // Reads at most buf.size() bytes, waiting at most about 100 ms. 0 means
  // nothing arrived in time and is not an error; a lost port is an Error::Io.
  virtual Result<std::size_t> read(std::span<std::uint8_t> buf) = 0;
  // Makes a read that is waiting now (or the next one) return 0 at once, so
  // a closing link need not wait out the read timeout. Optional.
  virtual void interrupt_read() {}

  // Writes every byte by `deadline` or fails with Error::Io; a write that
  // cannot finish in time leaves the transport failed (see abort()). The
  // default is for transports whose writes never wait (in-memory ones).
  virtual Status write_all_until(std::span<const std::uint8_t> bytes, Instant /*deadline*/) {
    return write_all(bytes);
  }
  // Like read(), but waits until `deadline` (kNoDeadline: until data
  // arrives, the transport fails or interrupt_read() is called). The
  // default waits as read() does.
  virtual Result<std::size_t> read_until(std::span<std::uint8_t> buf, Instant /*deadline*/) {
    return read(buf);
  }
  // Fails the transport for good: waiting reads and writes return an
  // Error::Io at once, and so does every later call. Optional.
  virtual void abort() {}
};

using TransportPtr = std::shared_ptr<Transport>;

}  // namespace tavrin
