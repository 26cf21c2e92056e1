// What watch and traffic share: the wait on a stream's descriptor beside
// Ctrl-C, and the host time and lag of each event.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli.h"

#include "tavrin.h"

namespace tavrinctl {

// Blocks SIGINT, SIGTERM and SIGHUP in every thread (call before opening
// the box, so the library's threads inherit it) and delivers them to a
// descriptor instead, so that every way out runs the command's cleanup.
// (SIGPIPE is ignored by main: a closed output is a write error that
// follow() notices.) -1 when that cannot be done.
int block_stop_signals();

// One line of the session's story on stderr, or {"notice": TEXT} under
// --json.
void say_notice(const std::string& text);

// How long a follow waits for a box that went away (unplugged, or
// restarted and not yet restored) before it gives up, unless told.
inline constexpr int kDefaultGiveUpSeconds = 30;

// Takes "--give-up SECONDS" out of `args` (1-86400) into `seconds`; true
// when args[i] was that option (i then points at its value).
bool take_give_up(Args args, std::size_t& i, int& seconds);

// The session's own story while a command follows a stream: each notice
// (unplugged, back, restarted, restored, still trying) is said on stderr
// in one line, and a box that stays away longer than the patience allows
// is judged gone for good.
class SessionFollow {
 public:
  SessionFollow(TavrinDevice* device, int give_up_seconds);
  ~SessionFollow();
  SessionFollow(const SessionFollow&) = delete;
  SessionFollow& operator=(const SessionFollow&) = delete;

  // -1 when the notices cannot be followed (the session is gone).
  int fd() const;
  // Runs after each "state restored" (say, to read the box's state back).
  void on_restored(std::function<void()> action) { on_restored_ = std::move(action); }
  // Says every queued notice. False once the session itself has ended.
  bool drain();
  // How long poll() may sleep before the patience runs out: -1 while the
  // box is here.
  int timeout_ms() const;
  // True (after saying so on stderr) once the box has been away longer
  // than the patience.
  bool gone() const;

 private:
  void tell(const TavrinSessionNotice& notice);

  TavrinSessionStream* stream_ = nullptr;
  int give_up_seconds_;
  // CLOCK_MONOTONIC when the box went away; 0 while it is here.
  uint64_t away_since_ns_ = 0;
  std::function<void()> on_restored_;
};

enum class FollowEnd { Stopped, StreamEnded, BoxGone, OutputClosed };

// Waits on `stream_fd`, `signal_fd` and the session's notices; each time
// the stream is readable, drain() takes what is queued and returns false
// once the stream has ended. Ends when the box is gone for good.
FollowEnd follow(int stream_fd, int signal_fd, SessionFollow& session,
                 const std::function<bool()>& drain);
// The exit code of a follow: 0 when stopped or the output closed; 1
// (saying so on stderr) when the subscription ended because the box was
// reset; 7 when the box is gone.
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
