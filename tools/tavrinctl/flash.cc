// tavrinctl flash / abort-update / firmware: put a firmware image on the
// box, cancel an update left open, and show the box's firmware slots.
//
// flash stages the image on a worker thread while the main thread waits
// for it, for Ctrl-C (SIGINT, SIGTERM, SIGHUP) and for the session's
// notices; on Ctrl-C the main thread cancels the transfer on the box, and
// when the box goes away it says so at once; either way the program ends
// without waiting for the worker, which may be inside a long wait.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli.h"
#include "flash_progress.h"
#include "input_file.h"
#include "report.h"

namespace tavrinctl {

namespace {

struct FlashArgs {
  std::string file;
  uint8_t target = 0;
  bool activate = false;
  bool json = false;  // one JSON object per line: each step and window
};

// One line of flash's --json stream: {"event": EVENT, ...fields}.
void print_event(const char* event, const std::vector<Field>& fields) {
  std::vector<Field> all{{"event", "", "", json_string(event)}};
  all.insert(all.end(), fields.begin(), fields.end());
  json_line(all);
}

Field number_field(const char* key, std::uint64_t value) {
  return {key, "", "", std::to_string(value)};
}

std::string last_error_text() {
  std::string text(tavrin_last_error_message(nullptr, 0), '\0');
  tavrin_last_error_message(text.data(), text.size() + 1);
  return text;
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

std::optional<uint8_t> parse_target(std::string_view text) {
  if (text == "0") return 0;
  if (text == "1") return 1;
  return std::nullopt;
}

// Reads --target N (0 or 1) and, where allowed, --activate and one FILE.
int parse_flash_args(Args args, bool want_file, FlashArgs& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--target" && i + 1 < args.size()) {
      auto t = parse_target(args[++i]);
      if (!t) throw UsageError("--target takes 0 or 1");
      out.target = *t;
    } else if (want_file && args[i] == "--activate") {
      out.activate = true;
    } else if (want_file && out.file.empty() && !args[i].starts_with("--")) {
      out.file = std::string(args[i]);
    } else {
      throw UsageError("unexpected argument '" + std::string(args[i]) + "'");
    }
  }
  if (want_file && out.file.empty()) throw UsageError("flash needs the image FILE");
  return kExitOk;
}

// Prints the failure and a hint for what to do about it; its exit code.
std::string gone_hint(uint8_t target) {
  return "plug the box back in, run 'tavrinctl abort-update --target " + std::to_string(target) +
         "' and flash again";
}

int explain_failure(const char* what, TavrinStatus status, const std::string& message,
                    uint8_t target) {
  const std::string text = std::string(what) + ": " +
                           (status == TAVRIN_ERR_UPDATE_FAILED ? message
                                                               : user_words(status, message, ""));
  const std::string abort_cmd = "'tavrinctl abort-update --target " + std::to_string(target) + "'";
  std::string hint;
  switch (status) {
    case TAVRIN_ERR_UPDATE_FAILED:
      if (contains(message, "already open on that chip")) {
        hint = "an earlier update was left open; cancel it with " + abort_cmd + " and flash again";
      } else if (contains(message, "still verifying")) {
        hint = "the box is still checking the firmware it started last; wait a few seconds and "
               "flash again";
      } else if (contains(message, "corrupted in transit")) {
        hint = "the image did not arrive intact (its SHA-256 did not match); nothing was staged; "
               "flash again";
      }
      say_error(text, tavrin_status_name(status), hint);
      return kExitRefused;
    case TAVRIN_ERR_TIMEOUT:
      say_error(text, tavrin_status_name(status),
                "check the cable, then run " + abort_cmd + " and flash again");
      return kExitNoAnswer;
    case TAVRIN_ERR_IO:
    case TAVRIN_ERR_DISCONNECTED:
      say_error(std::string(what) + ": the box went away during the update",
                tavrin_status_name(status), gone_hint(target));
      return kExitGone;
    default:
      say_error(text, tavrin_status_name(status));
      return exit_code_for(status);
  }
}

// The staging on its worker thread; the main thread learns of its end by
// SIGUSR1, which it waits for alongside the stop signals.
struct Staging {
  TavrinDevice* device = nullptr;
  const FlashArgs* args = nullptr;
  const std::vector<uint8_t>* image = nullptr;
  FlashProgress* progress = nullptr;
  pthread_t waiter{};
  TavrinStatus status = TAVRIN_OK;
  std::string message;
};

extern "C" void on_window(void* user_data, uint64_t sent, uint64_t total) {
  static_cast<FlashProgress*>(user_data)->update(sent, total);
}

void run_staging(Staging& s) {
  s.status = tavrin_device_stage_firmware(s.device, s.args->target, s.image->data(),
                                          s.image->size(), on_window, s.progress);
  // The last error is per thread: carry the message to the main thread.
  if (s.status != TAVRIN_OK) s.message = last_error_text();
  pthread_kill(s.waiter, SIGUSR1);
}

// Cancels the transfer on the box after Ctrl-C and ends the program.
[[noreturn]] void interrupted(TavrinDevice* device, uint8_t target, FlashProgress& progress) {
  progress.finish();
  say_error("interrupted; cancelling the transfer on the box", "TAVRIN_OK");
  const TavrinStatus status = tavrin_device_abort_update(device, target);
  if (status == TAVRIN_OK) {
    say_error("cancelled; nothing was staged", "TAVRIN_OK");
  } else {
    say_error("cancelling failed: " + user_words(status, last_error_text(), ""),
              tavrin_status_name(status));
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // The worker may still be inside a step; the process ends with it.
  std::_Exit(kExitInterrupted);
}

// The box went away while the worker waits for its answer (a wait of up
// to 20 s): say so now and end.
[[noreturn]] void box_gone(uint8_t target, FlashProgress& progress) {
  progress.finish();
  say_error("flashing: the box went away during the update",
            tavrin_status_name(TAVRIN_ERR_DISCONNECTED), gone_hint(target));
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(kExitGone);
}

// True when the session's queued notices say the box went away.
bool box_went_away(TavrinSessionStream* notices) {
  TavrinSessionNotice n;
  bool away = false;
  while (tavrin_session_stream_try_recv(notices, &n)) {
    if (n.event == TAVRIN_SESSION_DISCONNECTED) away = true;
    if (n.event == TAVRIN_SESSION_RECONNECTED) away = false;
  }
  return away;
}

// After a failure the box answered, cancel what may be left open so a new
// flash can start; a step that got no answer is left for abort-update.
void tidy_after(TavrinDevice* device, const Staging& s) {
  if (s.status != TAVRIN_ERR_UPDATE_FAILED) return;
  if (s.message.starts_with("starting the transfer")) return;  // nothing of ours is open
  tavrin_device_abort_update(device, s.args->target);
}

// The staging's status and, on failure, its message.
struct Outcome {
  TavrinStatus status = TAVRIN_OK;
  std::string message;
};

// Ctrl-C, SIGTERM and the worker's "done".
sigset_t flash_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGUSR1);
  return set;
}

// Waits for the worker's SIGUSR1, a stop signal or the box going away.
// Returns the signal taken, or 0 when the box went away.
int wait_for_end(int signal_fd, TavrinSessionStream* notices) {
  const int notice_fd = notices == nullptr ? -1 : tavrin_session_stream_fd(notices);
  for (;;) {
    pollfd fds[2] = {{signal_fd, POLLIN, 0}, {notice_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return SIGTERM;
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      if (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        return static_cast<int>(info.ssi_signo);
      }
    }
    if ((fds[1].revents & POLLIN) && box_went_away(notices)) return 0;
  }
}

// REQUIRES: flash_signals() blocked in every thread of the process.
Outcome flash(TavrinDevice* device, const FlashArgs& args, const std::vector<uint8_t>& image) {
  const sigset_t wait_set = flash_signals();
  const int signal_fd = signalfd(-1, &wait_set, SFD_CLOEXEC);
  TavrinSessionStream* notices = nullptr;
  if (tavrin_device_session_notices(device, &notices) != TAVRIN_OK) notices = nullptr;

  const auto style = args.json                   ? FlashProgress::Style::Json
                     : isatty(STDOUT_FILENO) != 0 ? FlashProgress::Style::Bar
                                                  : FlashProgress::Style::Lines;
  FlashProgress progress(stdout, style);
  if (args.json) {
    print_event("flashing", {{"file", "", "", json_string(args.file)},
                             number_field("bytes", image.size()),
                             number_field("target", args.target)});
  } else {
    std::printf("flashing %s (%zu bytes) to chip %u\n", args.file.c_str(), image.size(),
                args.target);
  }
  std::fflush(stdout);
  progress.start();
  Staging staging;
  staging.device = device;
  staging.args = &args;
  staging.image = &image;
  staging.progress = &progress;
  staging.waiter = pthread_self();
  std::thread worker([&staging] { run_staging(staging); });
  for (;;) {
    int sig = 0;
    if (signal_fd < 0) {
      if (sigwait(&wait_set, &sig) != 0) continue;
    } else {
      sig = wait_for_end(signal_fd, notices);
    }
    if (sig == SIGUSR1) break;
    worker.detach();
    if (sig == 0) box_gone(args.target, progress);
    interrupted(device, args.target, progress);
  }
  worker.join();
  tavrin_session_stream_free(notices);
  if (signal_fd >= 0) close(signal_fd);
  progress.finish();
  if (staging.status != TAVRIN_OK) {
    tidy_after(device, staging);
    return {staging.status, staging.message};
  }
  if (args.json) {
    print_event("staged", {number_field("bytes", image.size()), number_field("target", args.target)});
  } else {
    std::printf("staged %zu bytes on chip %u\n", image.size(), args.target);
  }
  return {};
}

int run_flash(const Target& target, Args args) {
  FlashArgs flash_args;
  if (int bad = parse_flash_args(args, true, flash_args); bad != kExitOk) return bad;
  flash_args.json = target.json;
  const std::vector<uint8_t> image =
      read_input_file(flash_args.file, kMaxFirmwareBytes, "a firmware image");
  // Blocked before the library starts its threads, so that only the
  // sigwait in flash() ever takes these signals.
  const sigset_t blocked = flash_signals();
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  int exit_code = kExitOk;
  TavrinDevice* device = open_target(target, &exit_code);
  if (device == nullptr) return exit_code;
  const Outcome staged = flash(device, flash_args, image);
  int result = kExitOk;
  if (staged.status != TAVRIN_OK) {
    result = explain_failure("flashing", staged.status, staged.message, flash_args.target);
  } else if (flash_args.activate) {
    const TavrinStatus status = tavrin_device_activate_firmware(device);
    if (status != TAVRIN_OK) {
      result = explain_failure("activating", status, last_error_text(), flash_args.target);
    } else if (flash_args.json) {
      print_event("activated", {number_field("target", flash_args.target)});
    } else {
      std::printf("activated; the box now verifies its new firmware ('tavrinctl firmware' "
                  "shows the chip verifying until it has)\n");
    }
  }
  tavrin_device_free(device);
  return result;
}

int run_abort_update(const Target& target, Args args) {
  FlashArgs parsed;
  if (int bad = parse_flash_args(args, false, parsed); bad != kExitOk) return bad;
  int exit_code = kExitOk;
  TavrinDevice* device = open_target(target, &exit_code);
  if (device == nullptr) return exit_code;
  const TavrinStatus status = tavrin_device_abort_update(device, parsed.target);
  int result = kExitOk;
  if (status == TAVRIN_OK && target.json) {
    json_line({{"cancelled", "", "", "true"}, number_field("target", parsed.target)});
  } else if (status == TAVRIN_OK) {
    std::printf("cancelled the update on chip %u\n", parsed.target);
  } else {
    result = explain_failure("cancelling the update", status, last_error_text(), parsed.target);
  }
  tavrin_device_free(device);
  return result;
}

// A chip's version value (little-endian bytes patch, minor, major, and a
// fourth that is printed only when set) as 3.4.2.
std::string version_text(uint32_t value) {
  std::string text = std::to_string(value >> 16 & 0xFF) + "." + std::to_string(value >> 8 & 0xFF) +
                     "." + std::to_string(value & 0xFF);
  if (value >> 24) text = std::to_string(value >> 24) + "." + text;
  return text;
}

const char* chip_state_text(uint8_t state) {
  return state == 0 ? "running" : state == 1 ? "verifying" : "other";
}

// The firmware slots, labelled for people or as one JSON document.
void print_firmware(const TavrinFirmwareInfo& f, bool json) {
  Section chip0{"chip0", "chip 0", {}, {}, {}};
  chip0.text("version", "firmware version", version_text(f.chip0_value))
      .text("state", "state", chip_state_text(f.chip0_state))
      .raw_number("value", "version value", f.chip0_value)
      .raw_number("state", "state value", f.chip0_state);
  Section chip1{"chip1", "chip 1", {}, {}, {}};
  chip1.flag("present", "present", f.chip1_present != 0);
  if (f.chip1_present) {
    const uint32_t value = static_cast<uint32_t>(f.chip1_value[0]) |
                           static_cast<uint32_t>(f.chip1_value[1]) << 8 |
                           static_cast<uint32_t>(f.chip1_value[2]) << 16 |
                           static_cast<uint32_t>(f.chip1_value[3]) << 24;
    chip1.text("version", "firmware version", version_text(value))
        .text("state", "state", chip_state_text(f.chip1_state))
        .raw_number("value", "version value", value)
        .raw_number("state", "state value", f.chip1_state);
  }
  Section further{"box", "further", {}, {}, {}};
  further.raw_number("value", "value", f.further_value)
      .raw_flag("first_flag", "first flag", f.first_flag != 0)
      .raw_flag("second_flag", "second flag", f.second_flag != 0);
  print({chip0, chip1, further}, json);
}

int run_firmware(const Target& target, Args args) {
  if (!args.empty()) throw UsageError("firmware takes no arguments");
  int exit_code = kExitOk;
  TavrinDevice* device = open_target(target, &exit_code);
  if (device == nullptr) return exit_code;
  TavrinFirmwareInfo info{};
  const TavrinStatus status = tavrin_device_firmware_info(device, &info);
  if (status == TAVRIN_OK) {
    print_firmware(info, target.json);
  } else {
    exit_code = report_failure("firmware slots", status);
  }
  tavrin_device_free(device);
  return exit_code;
}

}  // namespace

void add_flash_commands(std::vector<Command>& out) {
  out.push_back({"flash", "FILE [--target 0|1] [--activate]",
                 "stage a firmware image on chip 0 (or 1), then activate it if asked; Ctrl-C "
                 "cancels; exit 5 refused by the box, 6 no answer, 7 box gone, 130 interrupted",
                 "", run_flash});
  out.push_back({"abort-update", "[--target 0|1]",
                 "cancel a firmware update left open on a chip", "", run_abort_update});
  out.push_back({"firmware", "", "show the box's firmware slots", "", run_firmware});
}

}  // namespace tavrinctl
