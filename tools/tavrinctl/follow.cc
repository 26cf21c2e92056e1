#include "follow.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cli.h"
#include "report.h"

namespace tavrinctl {

namespace {

uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

void say_notice(const std::string& text) {
  if (json_errors()) {
    std::fprintf(stderr, "%s\n", json_object({{"notice", "", "", json_string(text)}}).c_str());
  } else {
    std::fprintf(stderr, "tavrinctl: %s\n", text.c_str());
  }
}

int block_stop_signals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  if (pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0) return -1;
  return signalfd(-1, &stop, SFD_CLOEXEC);
}

bool take_give_up(Args args, std::size_t& i, int& seconds) {
  if (args[i] != "--give-up") return false;
  if (i + 1 >= args.size()) throw UsageError("--give-up needs a number of seconds");
  seconds = static_cast<int>(parse_number("--give-up", args[++i], 1, 86400));
  return true;
}

SessionFollow::SessionFollow(TavrinDevice* device, int give_up_seconds)
    : give_up_seconds_(give_up_seconds) {
  if (tavrin_device_session_notices(device, &stream_) != TAVRIN_OK) stream_ = nullptr;
}

SessionFollow::~SessionFollow() { tavrin_session_stream_free(stream_); }

int SessionFollow::fd() const { return stream_ == nullptr ? -1 : tavrin_session_stream_fd(stream_); }

// Says one notice and keeps track of whether the box is away.
void SessionFollow::tell(const TavrinSessionNotice& n) {
  switch (n.event) {
    case TAVRIN_SESSION_DISCONNECTED:
      say_notice("box disconnected; reconnecting...");
      if (away_since_ns_ == 0) away_since_ns_ = n.at_ns;
      break;
    case TAVRIN_SESSION_RECONNECTED:
      say_notice("box back");
      break;
    case TAVRIN_SESSION_RESTART_DETECTED:
      say_notice("box restarted; restoring its state...");
      if (away_since_ns_ == 0) away_since_ns_ = n.at_ns;
      break;
    case TAVRIN_SESSION_STATE_RESTORED:
      say_notice("box state restored");
      away_since_ns_ = 0;
      if (on_restored_) on_restored_();
      break;
    case TAVRIN_SESSION_RECOVERY_FAILED:
      say_notice("box not restored yet; still trying");
      if (away_since_ns_ == 0) away_since_ns_ = n.at_ns;
      break;
  }
}

bool SessionFollow::drain() {
  if (stream_ == nullptr) return false;
  TavrinSessionNotice n;
  for (;;) {
    while (tavrin_session_stream_try_recv(stream_, &n)) tell(n);
    // Still readable with nothing to take: the session has ended. A notice
    // that came in meanwhile is taken on the next round.
    pollfd p{fd(), POLLIN, 0};
    if (poll(&p, 1, 0) != 1) return true;
    if (!tavrin_session_stream_try_recv(stream_, &n)) return false;
    tell(n);
  }
}

int SessionFollow::timeout_ms() const {
  if (away_since_ns_ == 0) return -1;
  const uint64_t limit = away_since_ns_ + static_cast<uint64_t>(give_up_seconds_) * 1000000000u;
  const uint64_t now = monotonic_ns();
  if (now >= limit) return 0;
  // Rounded up, so the wait does not end just short of the limit.
  return static_cast<int>((limit - now + 999999) / 1000000);
}

bool SessionFollow::gone() const {
  if (away_since_ns_ == 0 || timeout_ms() != 0) return false;
  say_notice("the box is gone: not back after " + std::to_string(give_up_seconds_) + " s");
  return true;
}

FollowEnd follow(int stream_fd, int signal_fd, SessionFollow& session,
                 const std::function<bool()>& drain) {
  for (;;) {
    pollfd fds[3] = {{stream_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}, {session.fd(), POLLIN, 0}};
    // Only a box that is away sets a timeout: then its patience runs out.
    const int r = poll(fds, 3, session.timeout_ms());
    if (r < 0) {
      if (errno == EINTR) continue;
      return FollowEnd::Stopped;
    }
    if (fds[1].revents & POLLIN) return FollowEnd::Stopped;
    if ((fds[2].revents & POLLIN) && !session.drain()) {
      say_notice("the session ended");
      return FollowEnd::BoxGone;
    }
    if ((fds[0].revents & POLLIN) && !drain()) return FollowEnd::StreamEnded;
    // The reader of our output went away (tavrinctl watch | head -1):
    // nothing more is wanted.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return FollowEnd::OutputClosed;
    if (session.gone()) return FollowEnd::BoxGone;
  }
}

int follow_exit_code(FollowEnd end) {
  switch (end) {
    case FollowEnd::Stopped:
    case FollowEnd::OutputClosed: return kExitOk;
    case FollowEnd::StreamEnded:
      say_notice("the subscription ended (the box was reset)");
      return kExitFailure;
    case FollowEnd::BoxGone: return kExitGone;
  }
  return kExitFailure;
}

Clock::Clock() : timeline_(tavrin_timeline_new()), base_ns_(monotonic_ns()) {}

Clock::~Clock() { tavrin_timeline_free(timeline_); }

uint64_t Clock::now_ns() const { return monotonic_ns() - base_ns_; }

TavrinTimePoint Clock::observe(const TavrinCatchEvent& event) {
  TavrinTimePoint point{};
  tavrin_timeline_observe(timeline_, &event, now_ns(), &point);
  return point;
}

TavrinTimePoint Clock::observe(const TavrinInputEvent& event) {
  TavrinTimePoint point{};
  tavrin_timeline_observe_input(timeline_, &event, now_ns(), &point);
  return point;
}

}  // namespace tavrinctl
