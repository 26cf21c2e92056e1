// tavrin-sim-usb: a simulated box on an emulated USB bridge, for showing
// and testing how a session rides out an unplug and a box restart.
//
// Run under umockdev-wrapper: it makes a umockdev testbed with one box
// bridge (serial SIM0001) and its tty /dev/ttyACM0, serves the box there,
// and runs COMMAND inside the same testbed, so the library's port scan
// finds the box by its serial number like a real one. On the schedule
// given it unplugs the bridge (the tty hangs up and leaves udev), plugs it
// back as /dev/ttyACM1 (the same box, as a re-enumerated bridge would be),
// and restarts the box (it forgets everything, says hello, and keeps its
// clone down for 300 ms). It forwards SIGINT and SIGTERM to COMMAND and
// exits with COMMAND's exit code.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/box.h"
#include "tavrin.h"
#include "sim/pty_box.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kUsage =
    "usage: umockdev-wrapper tavrin-sim-usb [--unplug-at MS] [--replug-at MS]\n"
    "                        [--restart-at MS] -- COMMAND [ARG...]\n"
    "Serves a simulated box (serial SIM0001) on an emulated USB bridge at\n"
    "/dev/ttyACM0 and runs COMMAND beside it. Times count from COMMAND's start:\n"
    "  --unplug-at MS   unplug the bridge\n"
    "  --replug-at MS   plug it back as /dev/ttyACM1\n"
    "  --restart-at MS  restart the box\n"
    "  --help           show this text\n"
    "  --version        show the simulator's version\n";

constexpr char kSerial[] = "SIM0001";
constexpr char kUsbRoot[] = "/sys/devices/pci0000:00/usb1/";
constexpr milliseconds kCloneDown{300};

struct Schedule {
  long unplug_at = -1;
  long replug_at = -1;
  long restart_at = -1;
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

// The box's USB bridge with its tty below it, as udev would describe it.
std::string usb_box(const std::string& usb, const std::string& tty) {
  return "P: /devices/pci0000:00/usb1/" + usb +
         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=1a86\nA: idProduct=55d3\n"
         "A: serial=" + std::string(kSerial) + "\n\nP: /devices/pci0000:00/usb1/" + usb + "/" +
         usb + ":1.0/tty/" + tty + "\nN: " + tty + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + tty +
         "\nE: ID_BUS=usb\nE: ID_VENDOR_ID=1a86\nE: ID_MODEL_ID=55d3\nE: ID_SERIAL_SHORT=" +
         kSerial + "\n";
}

// One plugged-in bridge: its devices in the testbed and the box served on
// its tty's pty master.
class Bridge {
 public:
  Bridge(UMockdevTestbed* testbed, std::shared_ptr<tavrin::sim::Box> box)
      : testbed_(testbed), box_(std::move(box)) {}
  ~Bridge() { unplug(); }

  bool plug(const std::string& usb, const std::string& tty) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, usb_box(usb, tty).c_str(), &error)) {
      std::fprintf(stderr, "tavrin-sim-usb: %s\n", error ? error->message : "cannot add devices");
      return false;
    }
    master_ = umockdev_testbed_get_dev_fd(testbed_, ("/dev/" + tty).c_str());
    auto server = tavrin::sim::PtyBox::adopt(box_, master_);
    if (!server) {
      std::fprintf(stderr, "tavrin-sim-usb: %s\n", server.error().message().c_str());
      return false;
    }
    server_ = std::move(*server);
    usb_ = usb;
    tty_ = tty;
    return true;
  }

  // The pty hangs up and the devices go, the tty before its parent (the
  // testbed never closes a node's master by itself).
  void unplug() {
    if (!server_) return;
    server_->unplug();
    server_.reset();
    ::close(master_);
    const std::string usb = kUsbRoot + usb_;
    umockdev_testbed_remove_device(testbed_, (usb + "/" + usb_ + ":1.0/tty/" + tty_).c_str());
    umockdev_testbed_remove_device(testbed_, usb.c_str());
  }

 private:
  UMockdevTestbed* testbed_;
  std::shared_ptr<tavrin::sim::Box> box_;
  std::unique_ptr<tavrin::sim::PtyBox> server_;
  int master_ = -1;
  std::string usb_, tty_;
};

// Waits for the child until `at` (or without limit when `at` is max);
// true when the child ended, with its exit code in `code`. SIGINT and
// SIGTERM are passed on to it meanwhile.
bool wait_child(pid_t child, const sigset_t& signals, Clock::time_point at, int& code) {
  for (;;) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    const auto now = Clock::now();
    if (at != Clock::time_point::max() && now >= at) return false;
    // SIGCHLD is among the signals, so the child's end wakes this wait.
    const auto left = at == Clock::time_point::max() ? milliseconds(1000)
                                                     : std::chrono::duration_cast<milliseconds>(at - now);
    const timespec wait{static_cast<time_t>(left.count() / 1000), (left.count() % 1000) * 1000000L};
    const int sig = ::sigtimedwait(&signals, nullptr, &wait);
    if (sig == SIGINT || sig == SIGTERM) ::kill(child, sig);
  }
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
  // the waits below see them.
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

  auto box = std::make_shared<tavrin::sim::Box>();
  int code = 1;
  {
    Bridge bridge(testbed, box);
    if (!bridge.plug("1-1", "ttyACM0")) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
      // The command must not hold the pty's master: an unplug closes it
      // here, and a copy there would keep the line up.
      ::close_range(3, ~0U, 0);
      pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
      ::execvp(schedule.command[0], schedule.command.data());
      std::fprintf(stderr, "tavrin-sim-usb: cannot run %s: %s\n", schedule.command[0],
                   std::strerror(errno));
      ::_exit(127);
    }
    const auto start = Clock::now();
    struct Step {
      long at;
      void (*run)(Bridge&, tavrin::sim::Box&);
    };
    std::vector<Step> steps = {
        {schedule.unplug_at, [](Bridge& b, tavrin::sim::Box&) { b.unplug(); }},
        {schedule.replug_at, [](Bridge& b, tavrin::sim::Box&) { (void)b.plug("1-2", "ttyACM1"); }},
        {schedule.restart_at, [](Bridge&, tavrin::sim::Box& x) { x.restart(kCloneDown); }},
    };
    std::erase_if(steps, [](const Step& s) { return s.at < 0; });
    std::ranges::sort(steps, {}, &Step::at);
    bool ended = false;
    for (const Step& step : steps) {
      ended = wait_child(child, signals, start + milliseconds(step.at), code);
      if (ended) break;
      step.run(bridge, *box);
    }
    if (!ended) (void)wait_child(child, signals, Clock::time_point::max(), code);
  }
  g_object_unref(testbed);
  return code;
}
