/*
 * Runs one hostile-box session and judges it. A HostileBox is started, a session is opened on its
 * pty while it still answers well, and the box is then turned hostile. A Driver's worker threads
 * issue commands, queries and transfers until the duration ends. Each call is timed against its
 * bound plus kSlack, and any success in a garbage mode is a violation. Alongside them, a watchdog
 * samples resident memory and ends the process on a hang. Afterwards the mode's own checks run,
 * the free is timed, and the descriptor and thread counts are compared with those taken before the
 * open.
 */
#include "hostile/run.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "tavrin.h"

namespace tavrin::hostile {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

#ifdef TAVRIN_SANITIZED
// Sanitized builds run several times slower; the bounds widen with them.
constexpr Ms kSlack = 400ms;
// 768 * 1024 KB is 768 MB over the whole run; the late bound applies only to growth after the
// run's midpoint.
constexpr std::size_t kRssBoundKb = 768 * 1024;
constexpr std::size_t kRssLateBoundKb = 256 * 1024;
#else
constexpr Ms kSlack = 100ms;
// 64 * 1024 KB is 64 MB; the late bound of 8 MB applies to the second half alone.
constexpr std::size_t kRssBoundKb = 64 * 1024;
constexpr std::size_t kRssLateBoundKb = 8 * 1024;
#endif
constexpr Ms kQueryBound = 1000ms;      // the library's query timeout
constexpr Ms kCommandBound = 1000ms;    // a frame write may take no longer than a query
constexpr Ms kTransferTimeout = 200ms;  // what the driver asks of transfers
// Applies to every mode except Unplug.
constexpr Ms kFreeBound = 100ms;
// The reader may be inside a reconnect attempt and its backoff pause.
constexpr Ms kFreeBoundUnplugged = 2500ms;
// A call is killed only once it outlasts its bound by 3 s, so a merely slow call is reported as an
// overrun. For example, a query with a 1000 ms bound ends the process only after 4000 ms.
constexpr Ms kWatchdogGrace = 3000ms;

// Skips names starting with '.', so "." and ".." are not counted. The descriptor opendir holds
// shows up in every count, so it cancels between snapshots. Returns 0 when the directory cannot be
// opened.
std::size_t count_dir(const char* path) {
  std::size_t n = 0;
  if (DIR* dir = ::opendir(path)) {
    while (dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
    ::closedir(dir);
  }
  return n;
}

// The second field of statm is resident pages. For example, 2000 pages * 4096 bytes / 1024 gives
// 8000 KB. An unreadable file leaves the value at 0.
std::size_t rss_kb() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

// The member initializers count at construction, so declaring a Snapshot takes it at that point in
// the code.
struct Snapshot {
  std::size_t fds = count_dir("/proc/self/fd");
  std::size_t threads = count_dir("/proc/self/task");
};

// What one driver thread is doing now, for the watchdog.
struct Slot {
  std::atomic<std::int64_t> since_ns{0};  // 0: not in a call
  std::atomic<std::int64_t> bound_ms{0};
  std::atomic<const char*> call{""};
};

// Uses the steady clock, so the watchdog's subtraction from since_ns can never go negative through
// clock changes.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Holds references to the mode, options and report, which must outlive run(); every report field
// is written under mu_.
class Driver {
 public:
  Driver(TavrinDevice* dev, const ModeInfo& mode, const RunOptions& options, RunReport& report)
      : dev_(dev), mode_(mode), options_(options), report_(report), slots_(options.threads) {}

  // The watchdog starts before the workers, and done is set only after every worker has joined, so
  // it watches until the last call returns.
  void run() {
    const auto end = Clock::now() + options_.duration;
    std::atomic<bool> done{false};
    std::thread watchdog([&] { watch(done); });
    std::vector<std::thread> workers;
    for (int i = 0; i < options_.threads; ++i) {
      workers.emplace_back([this, i, end] { work(i, end); });
    }
    for (auto& w : workers) w.join();
    done = true;
    watchdog.join();
  }

 private:
  // Times one call and checks its deadline.
  template <class Call>
  TavrinStatus timed(int thread, const char* name, Ms bound, Call&& call) {
    Slot& slot = slots_[thread];
    // Name and bound are stored before since_ns, so once the watchdog sees a nonzero since_ns it
    // also reads this call's name and bound.
    slot.call = name;
    slot.bound_ms = bound.count();
    const auto start = Clock::now();
    slot.since_ns = now_ns();
    const TavrinStatus status = call();
    slot.since_ns = 0;
    const auto took = std::chrono::duration_cast<Ms>(Clock::now() - start);
    std::lock_guard lock(mu_);
    ++report_.calls;
    // run_mode needs this count to check that a protocol-7 hello led to refusals.
    if (status == TAVRIN_ERR_PROTOCOL_VERSION) ++report_.protocol_refusals;
    // For example, a query that took 1150 ms against a 1000 ms bound with 100 ms slack is a
    // violation, with an overrun of 150 ms.
    if (took > bound + kSlack) {
      report_.longest_overrun = std::max(report_.longest_overrun, took - bound);
      violate(std::string(name) + " returned after " + std::to_string(took.count()) +
              " ms, bound " + std::to_string(bound.count()) + " ms");
    }
    return status;
  }

  void succeeded(const char* name) {
    std::lock_guard lock(mu_);
    ++report_.successes;
    // Successes are counted in every mode; Sane runs need at least one, while garbage modes may
    // have none.
    if (mode_.replies_are_garbage) {
      violate(std::string(name) + " reported success on a spoiled reply");
    }
  }

  void violate(std::string what) {
    // Called with mu_ held; keeps the first few of each run.
    if (report_.violations.size() < 20) report_.violations.push_back(std::move(what));
  }

  // Thread i always asks the same query of its own (and transfers with its
  // own selector), so a reply meant for one thread can never complete
  // another thread's query.
  void query(int i) {
    TavrinStatus s = TAVRIN_OK;
    const char* name = "";
    // With the default 8 threads, each of the eight queries is asked by exactly one thread.
    switch (i % 8) {
      case 0: {
        TavrinVersion v;
        name = "query_version";
        s = timed(i, name, kQueryBound, [&] { return tavrin_device_query_version(dev_, &v); });
        break;
      }
      case 1: {
        TavrinHealth h;
        name = "query_health";
        s = timed(i, name, kQueryBound, [&] { return tavrin_device_query_health(dev_, &h); });
        break;
      }
      case 2: {
        TavrinDeviceInfo d;
        name = "device_info";
        s = timed(i, name, kQueryBound, [&] { return tavrin_device_device_info(dev_, &d); });
        break;
      }
      case 3: {
        TavrinCaps c;
        name = "caps";
        s = timed(i, name, kQueryBound, [&] { return tavrin_device_caps(dev_, &c); });
        break;
      }
      case 4: {
        TavrinRate r;
        name = "query_rate";
        s = timed(i, name, kQueryBound, [&] { return tavrin_device_query_rate(dev_, &r); });
        break;
      }
      case 5: {
        TavrinStats st;
        name = "query_stats";
        s = timed(i, name, kQueryBound, [&] { return tavrin_device_query_stats(dev_, &st); });
        break;
      }
      case 6: {
        // One object per driver thread, reused across calls, so no two threads write into the same
        // output.
        static thread_local TavrinLocks locks;
        name = "query_locks";
        s = timed(i, name, kQueryBound, [&] { return tavrin_device_query_locks(dev_, &locks); });
        break;
      }
      default: {
        TavrinBearing b;
        name = "query_bearing";
        s = timed(i, name, kQueryBound, [&] { return tavrin_device_query_bearing(dev_, &b); });
        break;
      }
    }
    if (s == TAVRIN_OK) succeeded(name);
  }

  void transfer(int i) {
    TavrinTransferResult result{};
    const TavrinSetupPacket setup{0x80, 6, 0x0100, 0, 18};
    // The selector is i % 8, like the query choice.
    const auto selector = static_cast<std::uint8_t>(i % 8);
    // The same 200 ms serves as the timeout passed to the library and as the bound it is judged
    // by.
    const TavrinStatus s = timed(i, "transfer_timeout", kTransferTimeout, [&] {
      return tavrin_device_transfer_timeout(dev_, selector, setup, nullptr, 0,
                                            static_cast<std::uint32_t>(kTransferTimeout.count()),
                                            &result);
    });
    // Status 252 is how a reply too short to carry a status reads.
    if (s == TAVRIN_OK && result.status != 252) succeeded("transfer_timeout");
  }

  void commands(int i) {
    // The button number is 1 + i % 5; for example, thread 7 uses button 3.
    const TavrinUsage button = tavrin_usage_button(static_cast<std::uint16_t>(1 + i % 5));
    // The statuses of the commands are ignored; only the time each took is checked.
    timed(i, "move_rel", kCommandBound, [&] { return tavrin_device_move_rel(dev_, 1, -1); });
    timed(i, "press", kCommandBound, [&] { return tavrin_device_press(dev_, button); });
    timed(i, "soft_release", kCommandBound,
          [&] { return tavrin_device_soft_release(dev_, button); });
    const TavrinLockTarget wheel = tavrin_lock_target_axis(TAVRIN_AXIS_WHEEL);
    timed(i, "scale", kCommandBound, [&] { return tavrin_device_scale(dev_, wheel, 0, 50); });
    timed(i, "unlock", kCommandBound, [&] { return tavrin_device_unlock(dev_, wheel, 0); });
    // A large report, so a peer that stops reading is soon felt.
    std::uint8_t report[256];
    for (std::size_t b = 0; b < sizeof report; ++b) report[b] = static_cast<std::uint8_t>(b);
    timed(i, "raw", kCommandBound, [&] {
      return tavrin_device_raw(dev_, 1, TAVRIN_DIRECTION_IN, report, sizeof report);
    });
  }

  void work(int i, Clock::time_point end) {
    // A query comes every fourth round; a transfer comes when round % 5 equals i % 5, which
    // spreads the transfers over the threads. For example, thread 3 transfers in rounds 3, 8 and
    // 13.
    for (int round = 0; Clock::now() < end; ++round) {
      commands(i);
      // Queries wait up to 1 s on a spoiled box; the rounds between them
      // keep the write side busy.
      if (round % 4 == 0) query(i);
      if (round % 5 == i % 5) transfer(i);
    }
  }

  // Samples the resident size every 50 ms: the growth over the whole run,
  // and over its second half, when every bounded queue is long full and
  // only unbounded growth goes on.
  void watch(const std::atomic<bool>& done) {
    const auto start = Clock::now();
    const std::size_t start_rss = rss_kb();
    std::size_t half_rss = 0;
    while (!done) {
      std::this_thread::sleep_for(50ms);
      {
        const std::size_t rss = rss_kb();
        // The first sample at or after half the duration becomes the baseline for late growth.
        if (half_rss == 0 && Clock::now() - start >= options_.duration / 2) half_rss = rss;
        std::lock_guard lock(mu_);
        // Only growth is recorded, as the largest value over all samples; a shrink leaves the
        // figure as it was.
        if (rss > start_rss) report_.rss_growth_kb = std::max(report_.rss_growth_kb, rss - start_rss);
        if (half_rss && rss > half_rss) {
          report_.rss_late_growth_kb = std::max(report_.rss_late_growth_kb, rss - half_rss);
        }
      }
      const std::int64_t now = now_ns();
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        const std::int64_t since = slots_[i].since_ns;
        if (since == 0) continue;
        const auto in_call = Ms((now - since) / 1'000'000);
        // The slot is read while its call may be running; a stale value can at most delay
        // detection by one 50 ms sample.
        if (in_call > Ms(slots_[i].bound_ms) + kWatchdogGrace) {
          std::fprintf(stderr,
                       "hostile box %s: %s on driver thread %zu has not returned after %lld ms "
                       "(bound %lld ms): the library hangs\n",
                       mode_.name, slots_[i].call.load(), i,
                       static_cast<long long>(in_call.count()),
                       static_cast<long long>(slots_[i].bound_ms.load()));
          std::fflush(stderr);
          // _Exit skips destructors and atexit handlers, so a hung thread and the session it holds
          // cannot block the exit. Status 3 is the one main documents for a hang.
          std::_Exit(3);
        }
      }
    }
  }

  TavrinDevice* dev_;
  const ModeInfo& mode_;
  const RunOptions& options_;
  RunReport& report_;
  std::vector<Slot> slots_;
  std::mutex mu_;
};

// `closed_by_box`: descriptors the box itself closed meanwhile (its pty
// master when it was unplugged).
void check_resources(const Snapshot& before, RunReport& report, std::size_t closed_by_box = 0) {
  Snapshot after;
  // A descriptor the box closed counts as still held. For example, 12 before and 11 after with the
  // master closed compares 12 with 12.
  after.fds += closed_by_box;
  if (after.fds != before.fds) {
    report.violations.push_back("descriptors: " + std::to_string(before.fds) + " before the open, " +
                                std::to_string(after.fds) + " after the free");
  }
  if (after.threads != before.threads) {
    report.violations.push_back("threads: " + std::to_string(before.threads) +
                                " before the open, " + std::to_string(after.threads) +
                                " after the free");
  }
}

// The first call's return sizes the string, and the second writes into it with room for the
// terminating NUL.
std::string last_error_text() {
  std::string text(tavrin_last_error_message(nullptr, 0), '\0');
  tavrin_last_error_message(text.data(), text.size() + 1);
  return text;
}

}  // namespace

RunReport run_mode(const ModeInfo& mode, const RunOptions& options) {
  // Fewer malloc arenas: the driver's threads then add less noise to the
  // resident size the run watches.
  ::mallopt(M_ARENA_MAX, 2);
  RunReport report;
  std::string error;
  auto box = HostileBox::start(mode.mode, options.seed, error);
  if (!box) {
    report.violations.push_back("could not start the box: " + error);
    return report;
  }
  // Taken after the box started, so the box's own descriptors and threads appear in both counts
  // and only the session's are compared.
  const Snapshot before;
  TavrinDevice* dev = nullptr;
  // The session opens before go_hostile, while the box still answers like the simulator; otherwise
  // the handshake itself would meet the hostile replies.
  if (tavrin_device_open(box->path().c_str(), &dev) != TAVRIN_OK) {
    report.violations.push_back("open failed on a box that still answers well: " +
                                last_error_text());
    return report;
  }
  box->go_hostile();
  // run() returns only once every worker and the watchdog have joined.
  Driver(dev, mode, options, report).run();

  if (mode.mode == Mode::ForeignHello) {
    if (report.protocol_refusals == 0) {
      report.violations.push_back("no call was refused after a hello of protocol 7");
    }
    // A hello of protocol 9 lets calls through again.
    box->sim().send_hello();
    TavrinHealth health;
    TavrinStatus s = TAVRIN_ERR_PROTOCOL_VERSION;
    // Polls up to 50 times, 20 ms apart, stopping at the first success; each attempt also takes
    // however long the query itself waits.
    for (int i = 0; i < 50 && s != TAVRIN_OK; ++i) {
      s = tavrin_device_query_health(dev, &health);
      if (s != TAVRIN_OK) std::this_thread::sleep_for(20ms);
    }
    if (s != TAVRIN_OK) {
      report.violations.push_back("after a hello of protocol 9 a query still fails: " +
                                  last_error_text());
    }
  }
  // The control run must see at least one good reply, or the checks of the other modes would prove
  // nothing.
  if (mode.mode == Mode::Sane && report.successes == 0) {
    report.violations.push_back("no call succeeded on a box that answers well");
  }

  const auto free_start = Clock::now();
  tavrin_device_free(dev);
  report.free_took = std::chrono::duration_cast<Ms>(Clock::now() - free_start);
  // Unplug alone gets 2500 ms.
  const Ms free_bound = mode.mode == Mode::Unplug ? kFreeBoundUnplugged : kFreeBound;
  if (report.free_took > free_bound + kSlack) {
    report.violations.push_back("free took " + std::to_string(report.free_took.count()) + " ms");
  }
  // An unplugged box has closed its master, which counts as one descriptor the box itself closed.
  check_resources(before, report, box->unplugged() ? 1 : 0);
  // Reported in whole MB, rounded down by integer division.
  if (report.rss_growth_kb > kRssBoundKb) {
    report.violations.push_back("resident memory grew by " +
                                std::to_string(report.rss_growth_kb / 1024) + " MB");
  }
  if (report.rss_late_growth_kb > kRssLateBoundKb) {
    report.violations.push_back("resident memory still grew by " +
                                std::to_string(report.rss_late_growth_kb / 1024) +
                                " MB in the second half of the run");
  }
  // Read after the free, so it includes every flood frame written during the run.
  report.flood_frames = box->flood_frames();
  return report;
}

RunReport run_foreign_open(const RunOptions& options) {
  RunReport report;
  std::string error;
  auto box = HostileBox::start(Mode::Sane, options.seed, error);
  if (!box) {
    report.violations.push_back("could not start the box: " + error);
    return report;
  }
  // Set before the open, so the handshake sees protocol 7 from its first reply.
  box->sim().set_proto(7);
  const Snapshot before;
  TavrinDevice* dev = nullptr;
  const auto start = Clock::now();
  const TavrinStatus s = tavrin_device_open(box->path().c_str(), &dev);
  const auto took = std::chrono::duration_cast<Ms>(Clock::now() - start);
  ++report.calls;
  // Both the status and the null device are required; a device handed back on a refused open is a
  // violation too.
  if (s != TAVRIN_ERR_PROTOCOL_VERSION || dev != nullptr) {
    report.violations.push_back("open of a protocol-7 box gave status " + std::to_string(s));
  }
  if (last_error_text() != "unsupported protocol version 7 (expected 9)" ||
      tavrin_last_error_proto_ver() != 7) {
    report.violations.push_back("open of a protocol-7 box left the message \"" +
                                last_error_text() + "\"");
  }
  // The handshake tries the version query 5 times, 250 ms each.
  if (took > 1250ms + kSlack) {
    report.violations.push_back("open took " + std::to_string(took.count()) + " ms");
  }
  // Freed only if the open wrongly returned a device, so the resource check still covers that
  // case.
  if (dev) tavrin_device_free(dev);
  check_resources(before, report);
  return report;
}

std::string describe(const RunReport& r) {
  std::ostringstream out;
  out << r.calls << " calls, " << r.successes << " succeeded";
  // Refusals, flood frames and the worst overrun appear only when nonzero; each violation goes on
  // a line of its own.
  if (r.protocol_refusals) out << ", " << r.protocol_refusals << " refused for the protocol";
  if (r.flood_frames) out << ", " << r.flood_frames << " flood frames";
 // The memory figures are rounded down to whole MB.
 out << ", RSS +" << r.rss_growth_kb / 1024 << " MB (+" << r.rss_late_growth_kb / 1024
      << " MB in the second half), free " << r.free_took.count() << " ms";
  if (r.longest_overrun.count()) out << ", worst overrun " << r.longest_overrun.count() << " ms";
  for (const auto& v : r.violations) out << "\n  VIOLATION: " << v;
  return out.str();
}

}  // namespace tavrin::hostile
