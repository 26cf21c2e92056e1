// tavrin-sim: serves a simulated box on a pseudo-terminal until SIGINT or
// SIGTERM; SIGUSR1 restarts the box. The first line of stdout is the slave
// path to open.
#include <signal.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/box.h"
#include "sim/event_pump.h"
#include "sim/pty_box.h"
#include "tavrin.h"

namespace {

using tavrin::sim::BoxConfig;

constexpr std::size_t kFrameLogLimit = 4096;

// --help prints this to stdout. The options listed here match the branches in parse_args.
constexpr const char* kUsage =
    "usage: tavrin-sim [options]\n"
    "Serves a simulated tavrin box on a pseudo-terminal; prints its path first.\n"
    "  --proto N          protocol version to report (default 9)\n"
    "  --name TEXT        the box's name\n"
    "  --mac aa:bb:cc:dd:ee:ff\n"
    "                     the box's MAC address\n"
    "  --kind mouse|keyboard\n"
    "                     the kind of device the box clones (default mouse)\n"
    "  --allow-imperfect  start with the imperfect-clone opt-in given (rewrite\n"
    "                     rules and applied patches need it)\n"
    "  --serial-log       print every received frame to stderr\n"
    "  --pace             run at the real link's speed (600 000 bytes/s, ~1 ms)\n"
    "  --log-every MS     send a box log line every MS milliseconds\n"
    "  --fw-window N      chunks per acknowledged window of an update (default 16;\n"
    "                     0 leaves it to the host)\n"
    "  --fw-slot-bytes N  the largest image a chip's slot holds\n"
    "  --fw-probation MS  how long an activated chip verifies its new firmware\n"
    "  --fw-corrupt-byte N\n"
    "                     damage image byte N on arrival (the digest check fails)\n"
    "  --fw-lose-chunk N  lose the Nth chunk frame (0 = first) of each update\n"
    "  --motion-rate HZ   caught motion frames per second (a slow circle), for what\n"
    "                     the catch table holds\n"
    "  --press-every MS   press or release button 0 every MS milliseconds (caught\n"
    "                     usage reports)\n"
    "  --traffic-rate HZ  caught HID IN packets per second (endpoint 1, 8 bytes)\n"
    "  --clock-domain N   the box clock (0 or 1) that stamps caught events\n"
    "  --clock-start US   the clock's first stamp (near 4294967295 to see it wrap)\n"
    "  --help             show this text\n"
    "  --version          show the simulator's version\n"
    "SIGUSR1 restarts the box (it forgets everything and says hello); SIGINT or\n"
    "SIGTERM ends it.\n";

// The rate and interval fields at 0 mean off. parse_args accepts only values from 1 for them, and
// start_pumps and serve_until_signal skip a 0.
struct Options {
  BoxConfig config;
  tavrin::sim::FirmwareConfig firmware;
  tavrin::sim::UpdateFaults update_faults;
  bool serial_log = false;
  bool pace = false;
  long log_every_ms = 0;
  long motion_rate = 0;
  long press_every_ms = 0;
  long traffic_rate = 0;
  long clock_domain = 0;
  long clock_start = 0;
};

// Accepts only a whole base-10 number within [low, high]. out is left untouched on any failure.
bool parse_number(std::string_view text, long low, long high, long& out) {
  // The string_view need not be NUL-terminated, so it is copied before strtol reads it.
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  // The empty check is needed because strtol on "" returns 0 with end at the terminator. Trailing
  // text such as "12x" fails the *end test, and overflow fails through errno (ERANGE).
  if (s.empty() || *end != '\0' || errno != 0 || v < low || v > high) return false;
  out = v;
  return true;
}

// The trailing %c catches any extra character. Example: "aa:bb:cc:dd:ee:ff0" scans "ff" and then
// '0', so sscanf returns 7 and the text is refused. A malformed field gives fewer than 6. mac is
// written only on success.
bool parse_mac(std::string_view text, std::array<std::uint8_t, 6>& mac) {
  unsigned b[6];
  char tail;
  const std::string s(text);
  if (std::sscanf(s.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4],
                  &b[5], &tail) != 6) {
    return false;
  }
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<std::uint8_t>(b[i]);
  return true;
}

// Mouse keeps the default config. Keyboard copies only the device and caps from keyboard_config(),
// so the name, MAC, proto and options given on the command line survive.
bool apply_kind(std::string_view kind, BoxConfig& config) {
  if (kind == "mouse") return true;
  if (kind != "keyboard") return false;
  BoxConfig keyboard = tavrin::sim::keyboard_config();
  config.device = keyboard.device;
  config.caps = keyboard.caps;
  return true;
}

// The options that take a value.
constexpr std::string_view kValued[] = {
    "--proto",         "--name",         "--mac",         "--kind",          "--fw-window",
    "--fw-slot-bytes", "--fw-probation", "--fw-corrupt-byte", "--fw-lose-chunk", "--log-every",
    "--motion-rate",   "--press-every",  "--traffic-rate", "--clock-domain",  "--clock-start"};

// What is wrong with the option at hand, in one line.
std::string bad_option(std::string_view arg, const char* value) {
  // Separates a valued option that has no following argument from one whose argument failed to
  // parse. Anything not in kValued, a misspelt flag included, is reported as unknown.
  for (std::string_view known : kValued) {
    if (arg != known) continue;
    if (value == nullptr) return std::string(arg) + " needs a value";
    return std::string(arg) + " '" + value + "' is not a valid value";
  }
  return "unknown option '" + std::string(arg) + "'";
}

// Returns the options, or nothing after printing why (or the help).
std::optional<Options> parse_args(int argc, char** argv, int& exit_code) {
  // When --kind is given more than once, the last one wins. It is checked and applied once, after
  // the loop.
  Options o;
  std::string kind = "mouse";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // has_value only says that another argument exists. Each valued branch consumes it by
    // advancing i, so the loop never reads it as an option.
    const bool has_value = i + 1 < argc;
    long n = 0;
    // --help and --version end parsing at once with exit code 0, even when later arguments are
    // bad.
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      exit_code = 0;
      return std::nullopt;
    } else if (arg == "--version") {
      std::printf("tavrin-sim %s\n", TAVRIN_VERSION_STRING);
      exit_code = 0;
      return std::nullopt;
    } else if (arg == "--serial-log") {
      o.serial_log = true;
    } else if (arg == "--allow-imperfect") {
      o.config.options.imperfect.allowed = true;
    } else if (arg == "--pace") {
      o.pace = true;
    } else if (arg == "--proto" && has_value && parse_number(argv[i + 1], 0, 255, n)) {
      o.config.proto = static_cast<std::uint8_t>(n);
      ++i;
    } else if (arg == "--name" && has_value) {
      o.config.name = argv[++i];
    } else if (arg == "--mac" && has_value && parse_mac(argv[i + 1], o.config.mac)) {
      ++i;
    } else if (arg == "--kind" && has_value) {
      kind = argv[++i];
    } else if (arg == "--fw-window" && has_value && parse_number(argv[i + 1], 0, 65535, n)) {
      o.firmware.window = static_cast<std::uint32_t>(n);
      ++i;
    } else if (arg == "--fw-slot-bytes" && has_value &&
               parse_number(argv[i + 1], 0, 0xFFFFFFFFL, n)) {
      o.firmware.slot_bytes = static_cast<std::uint32_t>(n);
      ++i;
    } else if (arg == "--fw-probation" && has_value && parse_number(argv[i + 1], 0, 3600000, n)) {
      o.firmware.probation = std::chrono::milliseconds(n);
      ++i;
    } else if (arg == "--fw-corrupt-byte" && has_value &&
               parse_number(argv[i + 1], 0, 0xFFFFFFFFL, n)) {
      o.update_faults.corrupt_byte = static_cast<std::uint32_t>(n);
      ++i;
    } else if (arg == "--fw-lose-chunk" && has_value &&
               parse_number(argv[i + 1], 0, 0xFFFFFFFFL, n)) {
      o.update_faults.lose_chunk = static_cast<std::uint32_t>(n);
      ++i;
    } else if (arg == "--log-every" && has_value && parse_number(argv[i + 1], 1, 3600000, n)) {
      o.log_every_ms = n;
      ++i;
    } else if (arg == "--motion-rate" && has_value && parse_number(argv[i + 1], 1, 1000000, n)) {
      o.motion_rate = n;
      ++i;
    } else if (arg == "--press-every" && has_value && parse_number(argv[i + 1], 1, 3600000, n)) {
      o.press_every_ms = n;
      ++i;
    } else if (arg == "--traffic-rate" && has_value && parse_number(argv[i + 1], 1, 1000000, n)) {
      o.traffic_rate = n;
      ++i;
    } else if (arg == "--clock-domain" && has_value && parse_number(argv[i + 1], 0, 1, n)) {
      o.clock_domain = n;
      ++i;
    } else if (arg == "--clock-start" && has_value &&
               parse_number(argv[i + 1], 0, 4294967295L, n)) {
      o.clock_start = n;
      ++i;
    } else {
      // The value quoted is whatever argument comes next. Example: "--proto --pace" fails
      // parse_number on "--pace" and reports "--proto '--pace' is not a valid value".
      std::fprintf(stderr, "tavrin-sim: %s (see 'tavrin-sim --help')\n",
                   bad_option(argv[i], has_value ? argv[i + 1] : nullptr).c_str());
      // Exit code 2 marks a usage error; main returns 1 when the pty cannot be opened.
      exit_code = 2;
      return std::nullopt;
    }
  }
  if (!apply_kind(kind, o.config)) {
    std::fprintf(stderr, "tavrin-sim: --kind '%s' is not mouse or keyboard (see 'tavrin-sim "
                 "--help')\n", kind.c_str());
    exit_code = 2;
    return std::nullopt;
  }
  return o;
}

// Runs as the receive observer for each frame and writes one stderr line: type, sequence number,
// payload length, then every payload byte in hex.
void print_frame(const tavrin::sim::Frame& f) {
  std::fprintf(stderr, "rx type=%u seq=%u len=%zu:", static_cast<unsigned>(f.type), f.seq,
               f.payload.size());
  for (std::uint8_t b : f.payload) std::fprintf(stderr, " %02x", b);
  std::fputc('\n', stderr);
}

// How long a restarted box keeps its clone down.
constexpr std::chrono::milliseconds kRestartCloneDown{300};

// Waits for SIGINT or SIGTERM (blocked in every thread), sending a log line
// every `log_every_ms` meanwhile when that is non-zero. SIGUSR1 restarts
// the box: it forgets everything, says hello and brings its clone up again.
void serve_until_signal(tavrin::sim::Box& box, const sigset_t& signals, long log_every_ms) {
  // Counts the timed-out waits. It keeps counting across restarts, so each log line carries a
  // distinct number.
  unsigned long ticks = 0;
  for (;;) {
    int sig = 0;
    if (log_every_ms == 0) {
      // A failing sigwait is simply retried; on success sig holds the signal.
      if (sigwait(&signals, &sig) != 0) continue;
    } else {
      // Example: log_every_ms 1500 gives a wait of 1 s and 500000000 ns.
      const timespec wait{log_every_ms / 1000, (log_every_ms % 1000) * 1000000L};
      sig = sigtimedwait(&signals, nullptr, &wait);
      // sigtimedwait returns -1 with EAGAIN when the interval passes with no signal, and that is
      // the tick. Any other error, such as EINTR, waits again without logging.
      if (sig < 0) {
        if (errno == EAGAIN) box.send_log(2, "sim tick " + std::to_string(++ticks));
        continue;
      }
    }
    // Besides SIGUSR1 the set holds only SIGINT and SIGTERM, so any other signal returned ends
    // serving.
    if (sig != SIGUSR1) return;
    // The same box is restarted in place, and the loop then waits again.
    box.restart(kRestartCloneDown);
  }
}

using tavrin::CatchEvent;

// A slow circle: one small step per event, turning once every 200 events.
CatchEvent circle_step(std::uint64_t i) {
  // Example: i = 50 gives an angle of pi/2, so dx rounds to 0 and dy to 4. Only i % 200 is used,
  // so the pattern repeats every 200 events.
  const double angle = static_cast<double>(i % 200) * 2.0 * M_PI / 200.0;
  const auto dx = static_cast<std::int16_t>(std::lround(4.0 * std::cos(angle)));
  const auto dy = static_cast<std::int16_t>(std::lround(4.0 * std::sin(angle)));
  return CatchEvent{0, 0, tavrin::MotionEvent{dx, dy, 0, 0}};
}

// Button 0 goes down on even steps and up on odd ones.
CatchEvent button_step(std::uint64_t i) {
  const bool down = i % 2 == 0;
  tavrin::UsageEvent u{tavrin::Class::Button,
                       down ? tavrin::Direction::Positive : tavrin::Direction::Negative, {}};
  if (down) u.usages.push_back(tavrin::Usage::button(0));
  return CatchEvent{0, 0, u};
}

CatchEvent hid_packet(std::uint64_t i) {
  tavrin::Bytes data(8, 0);
  // Only the first of the 8 data bytes varies: it holds i modulo 256, so successive packets
  // differ.
  data[0] = static_cast<std::uint8_t>(i);
  return CatchEvent{0, 0, tavrin::TrafficEvent{tavrin::CatchClass::HidIn, 1, tavrin::Direction::IN,
                                               0, 8, data}};
}

// Creates one pump per enabled generator, all sharing the box. Example: --press-every 250 gives
// 1000 / 250 = 4 events per second, which is two presses and two releases.
std::vector<std::unique_ptr<tavrin::sim::EventPump>> start_pumps(
    const std::shared_ptr<tavrin::sim::Box>& box, const Options& o) {
  using tavrin::sim::EventPump;
  std::vector<std::unique_ptr<EventPump>> pumps;
  if (o.motion_rate > 0) {
    pumps.push_back(std::make_unique<EventPump>(box, static_cast<double>(o.motion_rate), circle_step));
  }
  if (o.press_every_ms > 0) {
    pumps.push_back(std::make_unique<EventPump>(box, 1000.0 / static_cast<double>(o.press_every_ms),
                                                button_step));
  }
  if (o.traffic_rate > 0) {
    pumps.push_back(std::make_unique<EventPump>(box, static_cast<double>(o.traffic_rate), hid_packet));
  }
  return pumps;
}

}  // namespace

// Parses the options, blocks the signals, builds and configures the box, opens the pty, prints the
// slave path, starts the pumps and then waits for signals.
int main(int argc, char** argv) {
  int exit_code = 0;
  const std::optional<Options> options = parse_args(argc, argv, exit_code);
  if (!options) return exit_code;

  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGUSR1);
  // New threads inherit the mask of the thread that creates them, so this must come before the
  // Box, PtyBox and pumps are created.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  auto box = std::make_shared<tavrin::sim::Box>(options->config);
  // Each callback overwrites the box's settings struct as a whole with the parsed values, defaults
  // included.
  box->configure_firmware([&](tavrin::sim::FirmwareConfig& c) { c = options->firmware; });
  box->update_faults([&](tavrin::sim::UpdateFaults& f) { f = options->update_faults; });
  // Served until stopped: keep the frame log from growing with every image.
  box->limit_frame_log(kFrameLogLimit);
  // The observer is set before the pty opens, so frames from the host's first bytes are printed as
  // well.
  if (options->serial_log) box->set_receive_observer(print_frame);
  auto pty = tavrin::sim::PtyBox::open(box, tavrin::sim::PtyOptions{options->pace});
  // On failure the error's message is printed and the exit code is 1.
  if (!pty) {
    std::fprintf(stderr, "tavrin-sim: %s\n", pty.error().message().c_str());
    return 1;
  }
  // The clock is set before the pumps start, so the events they generate are stamped on the chosen
  // domain and start value.
  box->set_clock(static_cast<std::uint8_t>(options->clock_domain),
                 static_cast<std::uint32_t>(options->clock_start));
  // A reader of stdout waits for this first line, and a piped stdout is fully buffered, so the
  // flush makes the path visible at once.
  std::printf("%s\n", (*pty)->slave_path().c_str());
  std::fflush(stdout);
  const auto pumps = start_pumps(box, *options);
  // Returns only on SIGINT or SIGTERM. Locals are then destroyed in reverse order: the pumps
  // first, then the pty, then main's reference to the box.
  serve_until_signal(*box, stop, options->log_every_ms);
  return 0;
}
