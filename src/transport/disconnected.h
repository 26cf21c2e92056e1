// The transport a link holds while its port is gone and it reconnects:
// writes fail at once instead of blocking; reads find nothing, and a read
// without a deadline sleeps until interrupt_read() (the swap that replaces
// this placeholder, or the link's stop) instead of returning at once.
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
  // Returns 0 at `deadline` or once interrupted, whichever comes first.
  Result<std::size_t> read_until(std::span<std::uint8_t> buf, Instant deadline) override;
  void interrupt_read() override;
  void abort() override { interrupt_read(); }

 private:
  Mutex mu_;
  std::condition_variable cv_;
  bool interrupted_ GUARDED_BY(mu_) = false;
};

}  // namespace tavrin
