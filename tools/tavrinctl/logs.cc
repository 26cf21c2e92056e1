// tavrinctl logs: follow the box's log lines until interrupted or until the
// box goes away.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cli.h"
#include "follow.h"
#include "report.h"

namespace tavrinctl {

namespace {

void print_line(const TavrinLogLine& line, bool json) {
  if (json) {
    json_line({{"level", "", "", json_string(log_level_name(line.level))},
               {"level_number", "", "", std::to_string(line.level)},
               {"text", "", "", json_string(line.text)}});
    return;
  }
  std::printf("[%s] %s\n", log_level_name(line.level), line.text);
  std::fflush(stdout);
}

// Prints what is queued; true when there was anything.
bool print_queued(TavrinLogStream* stream, bool json) {
  TavrinLogLine line;
  bool any = false;
  while (tavrin_log_stream_try_recv(stream, &line)) {
    print_line(line, json);
    any = true;
  }
  return any;
}

// Sleeps in poll() on the log's descriptor, the session's notices and
// Ctrl-C; the box going away for a while is told and waited out, and only
// a box that stays away past the patience ends the follow.
int follow_log(TavrinDevice* d, int stop_fd, bool json, int give_up) {
  TavrinLogStream* stream = nullptr;
  if (tavrin_device_logs(d, &stream) != TAVRIN_OK) return report_failure("following the log", TAVRIN_ERR_IO);
  SessionFollow session(d, give_up);
  const FollowEnd end = follow(tavrin_log_stream_fd(stream), stop_fd, session, [&] {
    print_queued(stream, json);
    return true;
  });
  tavrin_log_stream_free(stream);
  return follow_exit_code(end);
}

int run_logs(const Context& ctx, Args args) {
  int give_up = kDefaultGiveUpSeconds;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (take_give_up(args, i, give_up)) continue;
    no_options(args.subspan(i, 1));
    expect_count(args.subspan(i, 1), 0, 0, "no arguments but --give-up SECONDS");
  }
  const int stop_fd = block_stop_signals();
  if (stop_fd < 0) {
    std::fprintf(stderr, "tavrinctl: cannot watch for Ctrl-C\n");
    return kExitFailure;
  }
  int exit_code = kExitOk;
  TavrinDevice* device = open_target(ctx, &exit_code);
  if (device != nullptr) {
    exit_code = follow_log(device, stop_fd, ctx.json, give_up);
    tavrin_device_free(device);
  }
  close(stop_fd);
  return exit_code;
}

}  // namespace

Command logs_command() {
  return {"logs", "[--give-up SECONDS]",
          "follow the box's log until Ctrl-C or until the box is gone for good",
          "Prints the lines already queued and then each line as it arrives, as\n"
          "'[level] text' or, with --json, one object per line. An unplug or a box\n"
          "restart is told on stderr and ridden out. Ends with exit code 0 on Ctrl-C or\n"
          "SIGTERM, and with exit code 7 and a line saying so when the box stays away\n"
          "longer than --give-up seconds (default 30).",
          run_logs};
}

}  // namespace tavrinctl
