// tavrin-sim-usb: simulated boxes on emulated USB bridges, for showing and
// testing how the library follows boxes that come and go, and how a
// session rides out an unplug and a box restart.
//
// Run under umockdev-wrapper: it makes a umockdev testbed with one box
// bridge (serial SIM0001) and its tty /dev/ttyACM0, serves the box there,
// and runs COMMAND inside the same testbed, so the library's port scan and
// hotplug monitor see the boxes like real ones. On the schedule given it
// unplugs that bridge (the tty's remove event goes out and its pty hangs
// up), plugs it back as /dev/ttyACM1 (the same box, as a re-enumerated
// bridge would be), and restarts the box (it forgets everything, says
// hello, and keeps its clone down for 300 ms). With --commands it also
// plugs, unplugs and replugs boxes as lines of a file, FIFO or standard
// input say. It forwards SIGINT and SIGTERM to COMMAND and exits with
// COMMAND's exit code.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/box.h"
#include "sim/usb/bridges.h"
#include "tavrin.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using tavrin::sim::Bridges;

constexpr const char* kUsage =
    "usage: umockdev-wrapper tavrin-sim-usb [--unplug-at MS] [--replug-at MS]\n"
    "                        [--restart-at MS] [--commands FILE] -- COMMAND [ARG...]\n"
    "Serves a simulated box (serial SIM0001) on an emulated USB bridge at\n"
    "/dev/ttyACM0 and runs COMMAND beside it. Times count from COMMAND's start:\n"
    "  --unplug-at MS   unplug the bridge\n"
    "  --replug-at MS   plug it back as /dev/ttyACM1\n"
    "  --restart-at MS  restart the box\n"
    "  --commands FILE  carry out the lines of FILE (a FIFO, a file, or - for\n"
    "                   standard input) as they come, one command a line:\n"
    "                     plug [SERIAL]    plug in a box (SERIAL \"-\": none)\n"
    "                     unplug [SERIAL]  unplug it (default: the last plugged)\n"
    "                     replug [SERIAL]  unplug it and plug it back, renamed\n"
    "                     restart [SERIAL] restart the box\n"
    "                     wait MS          pause before the next line\n"
    "  --help           show this text\n"
    "  --version        show the simulator's version\n"
    "Each plug takes the next bridge 1-N and tty /dev/ttyACM(N-1); names are\n"
    "never reused.\n";

constexpr char kSerial[] = "SIM0001";
constexpr milliseconds kCloneDown{300};

struct Schedule {
  long unplug_at = -1;
  long replug_at = -1;
  long restart_at = -1;
  const char* commands = nullptr;
  std::vector<char*> command;
};

// Fills the schedule; on a bad option returns what is wrong in one line.
// --help and --version are answered here (exit code in *done).
std::optional<std::string> parse(int argc, char** argv, Schedule& s, int* done) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") {
      for (int j = i + 1; j < argc; ++j) s.command.push_back(argv[j]);
      break;
    }
    if (a == "--commands") {
      if (i + 1 >= argc) return std::string("--commands needs a FILE (or - for standard input)");
      s.commands = argv[++i];
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      *done = 0;
      return std::nullopt;
    }
    if (a == "--version") {
      std::printf("tavrin-sim-usb %s\n", TAVRIN_VERSION_STRING);
      *done = 0;
      return std::nullopt;
    }
    long* slot = a == "--unplug-at"    ? &s.unplug_at
                 : a == "--replug-at"  ? &s.replug_at
                 : a == "--restart-at" ? &s.restart_at
                                       : nullptr;
    if (slot == nullptr) return "unknown option '" + std::string(a) + "'";
    if (i + 1 >= argc) return std::string(a) + " needs a number of milliseconds";
    char* end = nullptr;
    *slot = std::strtol(argv[++i], &end, 10);
    if (argv[i][0] == '\0' || *end != '\0' || *slot < 0) {
      return std::string(a) + " '" + argv[i] + "' is not a number of milliseconds";
    }
  }
  if (s.command.empty()) return std::string("no COMMAND given after --");
  s.command.push_back(nullptr);
  return std::nullopt;
}

// Lines of the command source, carried out in order; a "wait" holds the
// rest back until its time has come.
class Commands {
 public:
  explicit Commands(Bridges& bridges) : bridges_(bridges) {}
  ~Commands() {
    if (fd_ >= 0) ::close(fd_);
  }

  // A FIFO is opened for reading and writing, so that it never reads as
  // ended between two writers.
  bool open(const char* path) {
    if (std::string_view(path) == "-") {
      fd_ = ::dup(STDIN_FILENO);
    } else {
      struct stat st{};
      const bool fifo = ::stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
      fd_ = ::open(path, (fifo ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    }
    if (fd_ < 0) std::fprintf(stderr, "tavrin-sim-usb: %s: %s\n", path, std::strerror(errno));
    return fd_ >= 0;
  }
  int fd() const { return fd_; }

  // Reads what is there; false once the source has ended.
  void read_more() {
    char buf[512];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) return;
      ::close(fd_);
      fd_ = -1;
      return;
    }
    partial_.append(buf, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, nl));
      partial_.erase(0, nl + 1);
    }
  }

  // Carries out the lines whose time has come.
  void run_due() {
    while (!lines_.empty() && Clock::now() >= resume_at_) {
      const std::string line = std::move(lines_.front());
      lines_.pop_front();
      run(line);
    }
  }
  // When the next line is due, or max when none waits.
  Clock::time_point next_due() const {
    return lines_.empty() ? Clock::time_point::max() : resume_at_;
  }

 private:
  void run(const std::string& line) {
    std::istringstream words(line);
    std::string verb, arg;
    words >> verb >> arg;
    if (verb.empty() || verb[0] == '#') return;
    const std::string serial = arg == "-" ? "" : arg;
    std::string error;
    bool ok = true;
    if (verb == "plug") {
      ok = bridges_.plug(serial, error);
    } else if (verb == "unplug") {
      ok = bridges_.unplug(serial, error);
    } else if (verb == "replug") {
      ok = bridges_.replug(serial, error);
    } else if (verb == "restart") {
      auto box = bridges_.box(serial);
      if (box) box->restart(kCloneDown);
      ok = box != nullptr;
      error = "no box with serial " + serial;
    } else if (verb == "wait") {
      char* end = nullptr;
      const long ms = std::strtol(arg.c_str(), &end, 10);
      ok = !arg.empty() && *end == '\0' && ms >= 0;
      if (ok) resume_at_ = Clock::now() + milliseconds(ms);
      error = "wait needs a number of milliseconds";
    } else {
      ok = false;
      error = "unknown command";
    }
    if (!ok) std::fprintf(stderr, "tavrin-sim-usb: %s: %s\n", line.c_str(), error.c_str());
  }

  Bridges& bridges_;
  int fd_ = -1;
  std::string partial_;
  std::deque<std::string> lines_;
  Clock::time_point resume_at_{};
};

struct Step {
  long at;
  void (*run)(Bridges&);
};

void say(bool ok, const std::string& error) {
  if (!ok) std::fprintf(stderr, "tavrin-sim-usb: %s\n", error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Schedule schedule;
  int done = -1;
  if (const auto bad = parse(argc, argv, schedule, &done)) {
    std::fprintf(stderr, "tavrin-sim-usb: %s (see 'tavrin-sim-usb --help')\n", bad->c_str());
    return 2;
  }
  if (done >= 0) return done;
  // Blocked before any thread starts (the testbed's own included), so only
  // the signal descriptor below sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  UMockdevTestbed* testbed = umockdev_testbed_new();
  if (!umockdev_in_mock_environment()) {
    std::fprintf(stderr, "tavrin-sim-usb: run it under umockdev-wrapper\n");
    return 2;
  }
  const int signal_fd = ::signalfd(-1, &signals, SFD_CLOEXEC);

  int code = 1;
  {
    Bridges bridges(testbed);
    std::string error;
    if (!bridges.plug(kSerial, error)) {
      say(false, error);
      return 1;
    }
    Commands commands(bridges);
    const bool from_stdin = schedule.commands && std::string_view(schedule.commands) == "-";
    if (schedule.commands && !commands.open(schedule.commands)) return 2;
    const pid_t child = ::fork();
    if (child == 0) {
      // The command must not hold a pty's master: an unplug closes it
      // here, and a copy there would keep the line up. Standard input
      // belongs to the commands when they come from it.
      if (from_stdin) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
      }
      ::close_range(3, ~0U, 0);
      pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
      ::execvp(schedule.command[0], schedule.command.data());
      std::fprintf(stderr, "tavrin-sim-usb: cannot run %s: %s\n", schedule.command[0],
                   std::strerror(errno));
      ::_exit(127);
    }
    const auto start = Clock::now();
    std::vector<Step> steps = {
        {schedule.unplug_at, [](Bridges& b) { std::string e; say(b.unplug(kSerial, e), e); }},
        {schedule.replug_at, [](Bridges& b) { std::string e; say(b.plug(kSerial, e), e); }},
        {schedule.restart_at, [](Bridges& b) { b.box(kSerial)->restart(kCloneDown); }},
    };
    std::erase_if(steps, [](const Step& s) { return s.at < 0; });
    std::ranges::sort(steps, {}, &Step::at);
    std::size_t next_step = 0;
    for (;;) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      while (next_step < steps.size() && Clock::now() >= start + milliseconds(steps[next_step].at)) {
        steps[next_step++].run(bridges);
      }
      commands.run_due();
      auto due = commands.next_due();
      if (next_step < steps.size()) due = std::min(due, start + milliseconds(steps[next_step].at));
      int timeout = -1;
      if (due != Clock::time_point::max()) {
        const auto left = std::chrono::ceil<milliseconds>(due - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
      }
      pollfd fds[2] = {{signal_fd, POLLIN, 0}, {commands.fd(), POLLIN, 0}};
      if (::poll(fds, commands.fd() >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) {
        signalfd_siginfo info{};
        if (::read(signal_fd, &info, sizeof info) == sizeof info &&
            (info.ssi_signo == SIGINT || info.ssi_signo == SIGTERM)) {
          ::kill(child, static_cast<int>(info.ssi_signo));
        }
      }
      if (commands.fd() >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) commands.read_more();
    }
  }
  g_object_unref(testbed);
  return code;
}
