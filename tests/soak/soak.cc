// Soak: 8 threads issue commands (locks, injections, transforms, clip
// settings), queries, catch subscriptions and notice subscriptions on one
// session while the simulated box is unplugged and plugged back (under a
// new pty name, found again by serial number and MAC; the box keeping
// power, or restarting while away with or without its hello reaching the
// host) and restarted, over and over. After each event, once the session
// reports its state restored, what the box holds (locks, usages,
// transforms, catch table, clip settings, usage and packet triggers) must
// equal what the session's desired state gives a fresh box.
//
//   build/tests/tavrin_soak [cycles]     (default 100 of each event)
//
// Prints events survived, mismatches, calls over their timeout, and
// threads, descriptors and RSS before and after; exits 1 on any mismatch,
// late call or leak.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "device/clip.h"
#include "device/device.h"
#include "device/event_stream.h"
#include "device/inject.h"
#include "device/locks.h"
#include "device/queries.h"
#include "device/transforms.h"
#include "link/link.h"
#include "protocol/caught_event.h"
#include "protocol/lock_payload.h"
#include "protocol/transform_payload.h"
#include "sim/box.h"
#include "sim/catch_table.h"
#include "sim/clip_store.h"
#include "sim/lock_table.h"
#include "sim/transform_table.h"
#include "state/reapply_order.h"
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
  Plug() {
    // The simulator keeps what it received; bounded, so that RSS measures
    // the library rather than the simulator's log.
    box->limit_frame_log(4096);
  }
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

// A fresh box given the session's desired state: the reapply's frames
// (clip configuration included) fed to the simulator's own tables.
struct Expected {
  sim::LockTable locks;
  sim::CatchTable catches;
  sim::TransformTable transforms;
  sim::ClipStore clip;
};

class ExpectedSink final : public ResendSink {
 public:
  ExpectedSink(Expected& e, std::uint8_t buttons) : e_(e), buttons_(buttons) {}
  Status send_override(Usage, Action) override { return {}; }
  Status send_lock(const LockCommand& c) override {
    e_.locks.apply(lock_payload(c.key, c.direction, c.scale), buttons_);
    return {};
  }
  Status send_catch_entry(const CatchFilter& entry) override {
    e_.catches.apply(catch_entry_payload(entry, CatchOp::Add));
    return {};
  }
  Status send_rewrite(const StoredRewrite&) override { return {}; }
  Status send_transform(const StoredTransform& t) override {
    const auto payload = transform_payload(t, true);
    (void)e_.transforms.apply(payload, buttons_);
    return {};
  }
  Status send_clip_config(const ClipConfigFrame& f) override {
    if (f.first == FrameType::ClipSetting) (void)e_.clip.setting(f.second);
    if (f.first == FrameType::ClipTriggerSet) (void)e_.clip.trigger(f.second);
    return {};
  }

 private:
  Expected& e_;
  std::uint8_t buttons_;
};

std::vector<sim::CatchTable::Entry> sorted(std::vector<sim::CatchTable::Entry> entries) {
  std::ranges::sort(entries, {}, [](const sim::CatchTable::Entry& e) {
    return std::tuple(e.cls, e.id, e.direction, e.capture);
  });
  return entries;
}

std::vector<sim::ClipStore::UsageTrigger> sorted(std::vector<sim::ClipStore::UsageTrigger> ts) {
  std::ranges::sort(ts, {}, [](const auto& t) { return std::tuple(t.cls, t.id, t.edge); });
  return ts;
}

std::vector<sim::ClipStore::PacketTrigger> sorted(std::vector<sim::ClipStore::PacketTrigger> ts) {
  std::ranges::sort(ts, {}, [](const auto& t) {
    return std::tuple(t.cls, t.id, t.direction, t.match, t.mask);
  });
  return ts;
}

// What differs between the box and the session, or empty.
std::string box_mismatch(const Device& device, sim::Box& box) {
  // Commands wait while the guard is held; a round trip makes sure the box
  // has taken every frame written before it.
  const auto guard = device.link().reassert_guard();
  if (auto stats = device.query_stats(); !stats) return "statistics (" + stats.error().message() + ")";
  auto state = device.link().desired();
  Expected want;
  ExpectedSink sink(want, state->effective_button_count());
  const auto steps = reapply_steps(true);
  (void)resend(take_resend_snapshot(*state, steps), steps, sink);
  if (box.lock_entries() != want.locks.entries()) {
    std::string d = "locks (box";
    for (const auto& e : box.lock_entries()) d += " " + std::to_string(e.id) + ":" + std::to_string(e.scale);
    d += "; session";
    for (const auto& e : want.locks.entries()) d += " " + std::to_string(e.id) + ":" + std::to_string(e.scale);
    return d + ")";
  }
  // The box keeps its table in the order entries came; only the set counts.
  if (sorted(box.catch_entries()) != sorted(want.catches.entries())) return "catch table";
  if (box.transforms() != want.transforms.entries()) return "transforms";
  const sim::ClipStore clip = box.clip();
  if (clip.settings() != want.clip.settings()) return "clip settings";
  // Triggers, like catch entries, are kept by the box in the order their
  // frames came; a binding made after a restore lands last on the box and
  // in key order in the record, so only the set counts.
  if (sorted(clip.usage_triggers()) != sorted(want.clip.usage_triggers())) return "clip triggers";
  if (sorted(clip.packet_triggers()) != sorted(want.clip.packet_triggers())) {
    return "clip packet triggers";
  }
  sim::InputRecord::Overrides held;
  for (const auto& [usage, action] : state->held()) {
    held[{raw(usage.cls), usage.id}] = static_cast<std::uint8_t>(action);
  }
  if (box.held_usages() != held) {
    std::string d = "held usages (box";
    for (const auto& [k, v] : box.held_usages()) d += " " + std::to_string(k.second) + ":" + std::to_string(v);
    d += "; session";
    for (const auto& [k, v] : held) d += " " + std::to_string(k.second) + ":" + std::to_string(v);
    return d + ")";
  }
  return {};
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
        std::deque<EventStream> subscriptions;
        const ClipHandle clip = device.clip();
        const Transform swap{LockTarget(Axis::X), LockTarget(Axis::Y), TransformOp::Swap};
        while (!stop) {
          const auto t0 = std::chrono::steady_clock::now();
          switch (rng() % 9) {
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
            case 4:
              (void)(rng() % 2 ? transform_swap(device, Axis::X, Axis::Y)
                               : untransform(device, swap));
              break;
            case 5: {
              // Each worker keeps at most two subscriptions; ending the
              // oldest removes its entry unless another one shares it.
              const CatchFilter key = CatchFilter::exact(CatchClass::Key, 4 + rng() % 3);
              if (auto s = device.catch_events(std::span(&key, 1))) {
                subscriptions.push_back(std::move(*s));
              }
              if (subscriptions.size() > 2) subscriptions.pop_front();
              break;
            }
            case 6: (void)clip.set_loop(rng() % 2 != 0); break;
            case 7: {
              const Usage key = Usage::key(4 + rng() % 3);
              (void)(rng() % 2 ? clip.bind(ClipTrigger{key, Direction::Positive, 1, false})
                               : clip.unbind(key, Direction::Positive));
              break;
            }
            case 8: {
              ClipPacketTrigger packet;
              packet.cls = CatchClass::HidIn;
              packet.id = static_cast<std::uint16_t>(1 + rng() % 2);
              packet.direction = Direction::IN;
              packet.action = 2;
              packet.match = {0x01};
              packet.mask = {0x01};
              (void)(rng() % 2 ? clip.bind_packet(packet) : clip.unbind_packet(packet));
              break;
            }
          }
          // Every call here has a 1 s timeout or none at all.
          if (std::chrono::steady_clock::now() - t0 > 1500ms) ++late;
          std::this_thread::sleep_for(2ms);
        }
      });
    }

    // Restored, and settled: no restart pending and the session number the
    // box has now recorded, so that the keepalive's later look at the
    // session starts no second recovery whose notice the next event would
    // take for its own.
    const auto settled = [&] {
      const RestartWatchState w = device.link().restart_watch().state();
      return !w.pending && !w.booted_hint && w.have_session && w.session == plug.box->session();
    };
    const auto restored = [&] {
      const Instant give_up = deadline_after(20s);
      bool done = false;
      while (!done || !settled()) {
        auto n = notices->pop_until(done ? std::min(give_up, deadline_after(50ms)) : give_up);
        if (n && n->event == SessionEvent::StateRestored) done = true;
        if (!n && SteadyClock::now() >= give_up) return false;
      }
      return true;
    };
    const auto check = [&](int cycle, const char* event) {
      if (!restored()) {
        ++mismatches;
        std::fprintf(stderr, "cycle %d, %s: no restoration within 20 s\n", cycle, event);
        return;
      }
      const std::string differs = box_mismatch(device, *plug.box);
      if (differs.empty()) {
        ++survived;
        return;
      }
      ++mismatches;
      std::fprintf(stderr, "cycle %d, %s: the box's %s differ\n", cycle, event, differs.c_str());
    };
    for (int i = 0; i < cycles; ++i) {
      plug.unplug();
      // Every third replug the box kept power; otherwise it lost power
      // while away, and either its hello went nowhere (only its session
      // number tells) or it reaches the host during the probes.
      const char* replug = "replug, box kept power";
      if (i % 3 == 1) {
        plug.box->restart_without_hello();
        replug = "replug, restarted while away";
      } else if (i % 3 == 2) {
        plug.box->restart_without_hello();
        plug.box->hello_before_next_answer(sim::kQueryVersion);
        replug = "replug, restarted while away, hello seen";
      }
      std::this_thread::sleep_for(20ms);
      plug.plug();
      check(i, replug);
      plug.box->restart(std::chrono::milliseconds(i % 3 * 100));
      check(i, "restart");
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
