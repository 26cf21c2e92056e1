// Soak: 8 threads issue commands, queries and notice subscriptions on one
// session while the simulated box is unplugged and plugged back (under a
// new pty name, found again by serial number and MAC) and restarted, over
// and over. After each event, once the session reports its state restored,
// the box's held locks and usages must equal the session's desired state.
//
//   build/tests/tavrin_soak [cycles]     (default 100 of each event)
//
// Prints events survived, mismatches, calls over their timeout, and
// threads, descriptors and RSS before and after; exits 1 on any mismatch,
// late call or leak.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "device/device.h"
#include "device/inject.h"
#include "device/locks.h"
#include "device/queries.h"
#include "link/link.h"
#include "protocol/lock_payload.h"
#include "sim/box.h"
#include "sim/lock_table.h"
#include "sim/pty_box.h"
#include "transport/serial_transport.h"

using namespace tavrin;
using namespace std::chrono_literals;

namespace {

std::size_t count_dir(const char* path) {
  std::size_t n = 0;
  if (DIR* d = opendir(path)) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

long rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

struct Plug {
  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  std::mutex mu;
  std::unique_ptr<sim::PtyBox> pty;
  std::vector<std::unique_ptr<sim::PtyBox>> old;

  std::string path() {
    std::lock_guard lock(mu);
    return pty && !pty->unplugged() ? pty->slave_path() : std::string();
  }
  void plug() {
    auto p = sim::PtyBox::open(box);
    if (!p) std::abort();
    std::lock_guard lock(mu);
    if (pty) old.push_back(std::move(pty));
    if (old.size() > 4) old.erase(old.begin());
    pty = std::move(*p);
  }
  void unplug() {
    std::lock_guard lock(mu);
    pty->unplug();
  }
};

// The box's lock table as the session's desired state would build it on a
// fresh box.
std::vector<sim::LockTable::Entry> expected_locks(const DesiredState& state) {
  sim::LockTable table;
  for (const LockCommand& c : state.held_locks()) {
    table.apply(lock_payload(c.key, c.direction, c.scale), state.effective_button_count());
  }
  return table.entries();
}

bool box_matches(const Device& device, sim::Box& box) {
  // Commands wait while the guard is held; a round trip makes sure the box
  // has taken every frame written before it.
  const auto guard = device.link().reassert_guard();
  if (!device.query_stats()) return false;
  auto state = device.link().desired();
  if (box.lock_entries() != expected_locks(*state)) return false;
  sim::InputRecord::Overrides want;
  for (const auto& [usage, action] : state->held()) {
    want[{raw(usage.cls), usage.id}] = static_cast<std::uint8_t>(action);
  }
  return box.held_usages() == want;
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 100;
  const std::size_t threads_before = count_dir("/proc/self/task");
  const std::size_t fds_before = count_dir("/proc/self/fd");
  long rss_before = 0;

  std::atomic<long> late{0}, mismatches{0}, survived{0};
  {
    Plug plug;
    plug.plug();
    auto port = SerialTransport::open(plug.path());
    if (!port) return 2;
    Device device = Device::from_transport(*port);
    if (!device.handshake()) return 2;
    device.link().set_identity(BoxIdentity{"SOAK1", plug.box->config().mac});
    device.link().set_port_access(PortAccess{
        [&] {
          const std::string p = plug.path();
          return p.empty() ? std::vector<PortInfo>{}
                           : std::vector<PortInfo>{{p, "SOAK1", 0x1A86, 0x55D3}};
        },
        [](const std::string& p) -> Result<TransportPtr> {
          auto t = SerialTransport::open(p);
          if (!t) return std::move(t).error();
          return TransportPtr(std::move(*t));
        }});
    auto notices = device.link().session_notices();
    rss_before = rss_kib();

    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
      workers.emplace_back([&, w] {
        std::mt19937 rng(w);
        while (!stop) {
          const auto t0 = std::chrono::steady_clock::now();
          switch (rng() % 4) {
            case 0:
              (void)device.send_lock(3, rng() % 4, Direction::Both,
                                     static_cast<std::int16_t>((rng() % 3) * 50));
              break;
            case 1:
              (void)device.inject(Usage::button(rng() % 5),
                                  rng() % 2 ? Action::Press : Action::SoftRelease);
              break;
            case 2: (void)device.query_stats(); break;
            case 3: (void)device.link().session_notices(); break;
          }
          // Every call here has a 1 s timeout or none at all.
          if (std::chrono::steady_clock::now() - t0 > 1500ms) ++late;
          std::this_thread::sleep_for(2ms);
        }
      });
    }

    const auto restored = [&] {
      while (auto n = notices->pop_until(deadline_after(20s))) {
        if (n->event == SessionEvent::StateRestored) return true;
      }
      return false;
    };
    for (int i = 0; i < cycles; ++i) {
      plug.unplug();
      if (i % 2) plug.box->restart_without_hello();  // it lost power meanwhile
      std::this_thread::sleep_for(20ms);
      plug.plug();
      if (restored() && box_matches(device, *plug.box)) ++survived; else ++mismatches;

      plug.box->restart(std::chrono::milliseconds(i % 3 * 100));
      if (restored() && box_matches(device, *plug.box)) ++survived; else ++mismatches;
    }
    stop = true;
    for (auto& t : workers) t.join();
  }
  const std::size_t threads_after = count_dir("/proc/self/task");
  const std::size_t fds_after = count_dir("/proc/self/fd");
  const long rss_after = rss_kib();
  std::printf("events survived: %ld of %d\nmismatches: %ld\ncalls over their timeout: %ld\n"
              "threads: %zu -> %zu\ndescriptors: %zu -> %zu\nRSS KiB: %ld -> %ld\n",
              survived.load(), 2 * cycles, mismatches.load(), late.load(), threads_before,
              threads_after, fds_before, fds_after, rss_before, rss_after);
  const bool ok = mismatches == 0 && late == 0 && threads_after == threads_before &&
                  fds_after == fds_before;
  return ok ? 0 : 1;
}
