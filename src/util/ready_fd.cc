#include "util/ready_fd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace tavrin {

ReadyFd::ReadyFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

ReadyFd::~ReadyFd() { ::close(fd_); }

void ReadyFd::assign(unsigned mask, unsigned values) {
  MutexLock lock(mu_);
  reasons_ = (reasons_ & ~mask) | (values & mask);
  const bool want = reasons_ != 0;
  if (want == signaled_) return;
  std::uint64_t value = 1;
  // Non-blocking: a write adds to the counter (never near overflow here), a
  // read resets it to 0. Neither can block or fail on a valid eventfd.
  if (want) {
    [[maybe_unused]] const auto n = ::write(fd_, &value, sizeof value);
  } else {
    [[maybe_unused]] const auto n = ::read(fd_, &value, sizeof value);
  }
  signaled_ = want;
}

bool ReadyFd::readable() const {
  MutexLock lock(mu_);
  return signaled_;
}

}  // namespace tavrin
