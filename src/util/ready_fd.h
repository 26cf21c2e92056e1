// ReadyFd: a pollable descriptor (an eventfd) that is readable exactly
// while at least one of its reasons holds, so a caller can wait for a queue
// in poll/epoll/select beside descriptors of its own.
//
// Reasons are bits set and cleared by whoever knows them (a queue: "items
// waiting", "ended"; an input stream: "input events pending"). The
// descriptor is level-triggered: it stays readable until every reason is
// cleared. Callers only poll it; reading or closing it is the owner's job.
//
// Concurrency: set() may be called from any number of threads at once.
#pragma once

#include "util/mutex.h"

namespace tavrin {

class ReadyFd {
 public:
  static constexpr unsigned kItems = 1u << 0;    // a value waits in the queue
  static constexpr unsigned kEnded = 1u << 1;    // the sending side is gone
  static constexpr unsigned kPending = 1u << 2;  // decoded values wait beside the queue

  // Throws std::system_error when no eventfd can be made.
  ReadyFd();
  ~ReadyFd();
  ReadyFd(const ReadyFd&) = delete;
  ReadyFd& operator=(const ReadyFd&) = delete;

  int fd() const { return fd_; }
  // Sets or clears one reason; the descriptor follows at once.
  void set(unsigned reason, bool on) { assign(reason, on ? reason : 0); }
  // Sets the reasons in `mask` to their bits in `values`, in one step.
  void assign(unsigned mask, unsigned values);
  bool readable() const;

 private:
  mutable Mutex mu_;
  unsigned reasons_ GUARDED_BY(mu_) = 0;
  // The eventfd's counter is non-zero.
  bool signaled_ GUARDED_BY(mu_) = false;
  int fd_;
};

}  // namespace tavrin
