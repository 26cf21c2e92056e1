/*
 * A placeholder transport whose timed reads park on a condition variable. interrupt_read and abort
 * set their flag under mu_ and wake every waiter, and read_until loops until a flag is set or the
 * deadline passes, so a spurious wakeup does not end the wait.
 */
#include "transport/disconnected.h"

namespace tavrin {

std::string Disconnected::describe() const { return "Disconnected"; }

Status Disconnected::write_all(std::span<const std::uint8_t>) {
  return Error::io("transport disconnected (reconnecting)");
}

Result<std::size_t> Disconnected::read(std::span<std::uint8_t>) { return std::size_t{0}; }

Result<std::size_t> Disconnected::read_until(std::span<std::uint8_t>, Instant deadline) {
  MutexLock lock(mu_);
  while (!interrupted_ && !failed_) {
    if (deadline == kNoDeadline) {
      cv_.wait(lock.native());
    } else if (cv_.wait_until(lock.native(), deadline) == std::cv_status::timeout) {
      break;
    }
  }
  // failed_ is checked first and never cleared, so every read after abort fails.
  if (failed_) return Error::io("transport disconnected (reconnecting)");
  // Consumes the interrupt, so one interrupt_read ends one wait, or the next one if nobody is
  // waiting.
  interrupted_ = false;
  return std::size_t{0};
}

void Disconnected::abort() {
  {
    MutexLock lock(mu_);
    failed_ = true;
  }
  cv_.notify_all();
}

void Disconnected::interrupt_read() {
  {
    MutexLock lock(mu_);
    interrupted_ = true;
  }
  cv_.notify_all();
}

}  // namespace tavrin
