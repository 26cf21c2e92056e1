// The transport a link holds while its port is gone and it reconnects:
// writes fail at once instead of blocking; reads find nothing, and a read
// without a deadline sleeps until interrupt_read() (the swap that replaces
// this placeholder, or the link's stop) instead of returning at once. A
// placeholder left behind by a failed reconnect is aborted, and then its
// reads fail so that the reader starts reconnecting on its own.
//
// Concurrency: any thread may call anything at any time; one mutex guards
// the interrupt flag.
#pragma once

#include <condition_variable>

#include "transport/transport.h"
#include "util/mutex.h"

namespace tavrin {

class Disconnected final : public Transport {
 public:
  std::string describe() const override;
  // Always fails with "io error: transport disconnected (reconnecting)".
  Status write_all(std::span<const std::uint8_t> bytes) override;
  // Returns 0 at once.
  Result<std::size_t> read(std::span<std::uint8_t> buf) override;
  // Returns 0 at `deadline` or once interrupted, whichever comes first;
  // after abort() fails with an Io error at once.
  Result<std::size_t> read_until(std::span<std::uint8_t> buf, Instant deadline) override;
  void interrupt_read() override;
  // Makes every read, the waiting one included, fail from now on: a reader
  // parked on a placeholder that nobody is going to replace takes its
  // failure path (the reconnect) instead of sleeping for good.
  void abort() override;

 private:
  Mutex mu_;
  std::condition_variable cv_;
  bool interrupted_ GUARDED_BY(mu_) = false;
  bool failed_ GUARDED_BY(mu_) = false;
};

}  // namespace tavrin
