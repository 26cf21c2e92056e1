// What watch and traffic share: the wait on a stream's descriptor beside
// Ctrl-C, and the host time and lag of each event.
#pragma once

#include <cstdint>
#include <functional>

#include "tavrin.h"

namespace tavrinctl {

// Blocks SIGINT and SIGTERM in every thread (call before opening the box,
// so the library's threads inherit it) and delivers them to a descriptor
// instead. -1 when that cannot be done.
int block_stop_signals();

enum class FollowEnd { Stopped, StreamEnded };

// Waits on `stream_fd` and `signal_fd`; each time the stream is readable,
// drain() takes what is queued and returns false once the stream has ended.
FollowEnd follow(int stream_fd, int signal_fd, const std::function<bool()>& drain);
// The exit code of a follow: 0 when stopped, 1 (saying so on stderr) when
// the subscription ended because the box was reset.
int follow_exit_code(FollowEnd end);

// Host time and lag of events, on one timeline per command.
class Clock {
 public:
  Clock();
  ~Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  TavrinTimePoint observe(const TavrinCatchEvent& event);
  TavrinTimePoint observe(const TavrinInputEvent& event);

 private:
  uint64_t now_ns() const;

  TavrinTimeline* timeline_;
  uint64_t base_ns_;
};

}  // namespace tavrinctl
