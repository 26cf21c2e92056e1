#include "follow.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli.h"

namespace tavrinctl {

namespace {

uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

int block_stop_signals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  if (pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0) return -1;
  return signalfd(-1, &stop, SFD_CLOEXEC);
}

FollowEnd follow(int stream_fd, int signal_fd, const std::function<bool()>& drain) {
  for (;;) {
    pollfd fds[2] = {{stream_fd, POLLIN, 0}, {signal_fd, POLLIN, 0}};
    // No timeout: the stream's descriptor or a signal wakes the wait.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return FollowEnd::Stopped;
    }
    if (fds[1].revents & POLLIN) return FollowEnd::Stopped;
    if ((fds[0].revents & POLLIN) && !drain()) return FollowEnd::StreamEnded;
  }
}

int follow_exit_code(FollowEnd end) {
  if (end == FollowEnd::StreamEnded) {
    std::fprintf(stderr, "tavrinctl: the subscription ended (the box was reset)\n");
    return kExitFailure;
  }
  return kExitOk;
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
