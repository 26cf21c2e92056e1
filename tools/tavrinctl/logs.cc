// tavrinctl logs: follow the box's log lines until interrupted or until the
// box goes away.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "cli.h"
#include "report.h"

namespace tavrinctl {

namespace {

std::atomic<bool> g_stop{false};

extern "C" void on_stop_signal(int) { g_stop.store(true); }

// How long the log may be quiet before the box is asked whether it is
// still there.
constexpr uint64_t kQuietMs = 1000;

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

int follow(TavrinDevice* d, bool json) {
  TavrinLogStream* stream = nullptr;
  if (tavrin_device_logs(d, &stream) != TAVRIN_OK) return report_failure("following the log", TAVRIN_ERR_IO);
  TavrinLogLine line;
  int code = kExitOk;
  while (!g_stop.load()) {
    if (tavrin_log_stream_recv_timeout(stream, kQuietMs, &line)) {
      print_line(line, json);
      continue;
    }
    if (g_stop.load()) break;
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
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  int exit_code = kExitOk;
  TavrinDevice* device = open_target(ctx, &exit_code);
  if (device == nullptr) return exit_code;
  exit_code = follow(device, ctx.json);
  tavrin_device_free(device);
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
