// Wakeup: lets one thread sleep until a deadline or until another thread
// pokes it, whichever comes first. A poke before the wait is kept, so it
// is never lost between a thread's last look at its work and its sleep.
//
// Concurrency: any thread may poke; one thread at a time waits.
#pragma once

#include <condition_variable>

#include "util/deadline.h"
#include "util/mutex.h"

namespace tavrin {

class Wakeup {
 public:
  void poke() {
    {
      MutexLock lock(mu_);
      poked_ = true;
    }
    cv_.notify_all();
  }

  // Forgets a poke that arrived before; call before looking at the work.
  void clear() {
    MutexLock lock(mu_);
    poked_ = false;
  }

  // Sleeps until `deadline` (kNoDeadline: until poked) or a poke. Returns
  // whether it was poked; the poke is consumed.
  bool wait_until(Instant deadline) {
    MutexLock lock(mu_);
    while (!poked_) {
      if (deadline == kNoDeadline) {
        cv_.wait(lock.native());
      } else if (cv_.wait_until(lock.native(), deadline) == std::cv_status::timeout) {
        break;
      }
    }
    const bool poked = poked_;
    poked_ = false;
    return poked;
  }

 private:
  Mutex mu_;
  std::condition_variable cv_;
  bool poked_ GUARDED_BY(mu_) = false;
};

}  // namespace tavrin
