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

// How long the log may be quiet before the box is asked whether it is
// still there.
constexpr int kQuietMs = 1000;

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

// True while the box answers or at least takes frames; false once writing
// to it fails: the port has gone.
bool box_still_there(TavrinDevice* d) {
  TavrinVersion version;
  const TavrinStatus status = tavrin_device_query_version(d, &version);
  return status != TAVRIN_ERR_IO && status != TAVRIN_ERR_DISCONNECTED;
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

// Sleeps in poll() on the log's descriptor and on Ctrl-C; a quiet log
// (or one whose session is gone) has the box asked whether it is still
// there.
int follow_log(TavrinDevice* d, int stop_fd, bool json) {
  TavrinLogStream* stream = nullptr;
  if (tavrin_device_logs(d, &stream) != TAVRIN_OK) return report_failure("following the log", TAVRIN_ERR_IO);
  int code = kExitOk;
  for (;;) {
    pollfd fds[2] = {{tavrin_log_stream_fd(stream), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int r = poll(fds, 2, kQuietMs);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (fds[1].revents & POLLIN)) break;
    if (print_queued(stream, json)) continue;
    if (!box_still_there(d)) {
      std::fprintf(stderr, "tavrinctl: logs: the box went away (%s)\n", last_error().c_str());
      code = kExitFailure;
      break;
    }
  }
  tavrin_log_stream_free(stream);
  return code;
}

int run_logs(const Context& ctx, Args args) {
  no_options(args);
  expect_count(args, 0, 0, "no arguments");
  const int stop_fd = block_stop_signals();
  if (stop_fd < 0) {
    std::fprintf(stderr, "tavrinctl: cannot watch for Ctrl-C\n");
    return kExitFailure;
  }
  int exit_code = kExitOk;
  TavrinDevice* device = open_target(ctx, &exit_code);
  if (device != nullptr) {
    exit_code = follow_log(device, stop_fd, ctx.json);
    tavrin_device_free(device);
  }
  close(stop_fd);
  return exit_code;
}

}  // namespace

Command logs_command() {
  return {"logs", "", "follow the box's log until Ctrl-C or until the box goes away",
          "Prints the lines already queued and then each line as it arrives, as\n"
          "'[level] text' or, with --json, one object per line. Ends with exit code 0 on\n"
          "Ctrl-C or SIGTERM, and with exit code 1 and a line saying so when the box goes\n"
          "away.",
          run_logs};
}

}  // namespace tavrinctl
