// Listing, finding and opening boxes on a machine with many ttys, seen
// through the real libudev with fake devices from umockdev (run it under
// umockdev-wrapper). Two testbeds, measured in the same run:
//
//   ttys:2    the two boxes alone;
//   ttys:500  the same two boxes among 498 other ttys (virtual consoles,
//             built-in UARTs, a few USB serial adapters of other makes).
//
//   List:             Device::list (opens and probes each box).
//   ScanBoxes:        find_tavrin, the scan listing and finding start from:
//                     it reads only the box bridges and the ttys below them.
//   ScanEveryTty:     the scan as it was before, over every tty (find_ports
//                     filtered to boxes), for comparison.
//   Handshake:        on a box's emulated node, the serial transport, the link
//                     and the handshake: Device::open without the identity.
//   OpenByPath:       Device::open as a whole (handshake + identity lookup).
//   OpenAgainstHandshake: the two above in turn in every iteration, with the
//                     ratio of their medians (robust on a busy machine).
//   IdentityLookup:   the serial number of one path by the direct lookup.
//   IdentityByScan:   the same by scanning every tty, as open did before.
// Releasing a session is never timed.
//
// Each reports median and p99 in microseconds as counters.
// Targets: List and ScanBoxes at ttys:500 close to ttys:2; OpenByPath's
// median within 2 x Handshake's.
#include <benchmark/benchmark.h>
#include <umockdev.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "bench/latency_counters.h"
#include "device/device.h"
#include "device/session.h"
#include "device/identity_lookup.h"
#include "device/path_compare.h"
#include "sim/box.h"
#include "sim/pty_box.h"
#include "transport/port_scan.h"
#include "transport/serial_transport.h"

namespace {

using tavrin::bench::Clock;
using tavrin::bench::record;
using tavrin::bench::report;

std::string usb_tty(int n, const std::string& tty, const char* vid, const char* pid,
                    const std::string& serial, bool node) {
  const std::string usb = "1-" + std::to_string(n);
  std::string s = "P: /devices/pci0000:00/usb1/" + usb +
                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=" + vid +
                  "\nA: idProduct=" + pid + "\nA: serial=" + serial + "\n\nP: /devices/pci0000:00/usb1/" +
                  usb + "/" + usb + ":1.0/tty/" + tty + "\n";
  if (node) s += "N: " + tty + "\n";
  s += "E: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + tty + "\nE: ID_BUS=usb\nE: ID_VENDOR_ID=" + vid +
       "\nE: ID_MODEL_ID=" + pid + "\nE: ID_SERIAL_SHORT=" + serial + "\n";
  return s;
}

// A machine with the two boxes and `total - 2` other ttys, each box served
// by a simulated box on the pty behind its node.
class Machine {
 public:
  explicit Machine(int total) : testbed_(umockdev_testbed_new()) {
    add(usb_tty(1, "ttyACM0", "1a86", "55d3", "BOX0001", true));
    add(usb_tty(2, "ttyACM1", "1a86", "55d3", "BOX0002", true));
    for (int i = 0; i < total - 2; ++i) {
      if (i % 50 == 0) {
        add(usb_tty(10 + i, "ttyUSB" + std::to_string(i), "0403", "6001",
                    "FT" + std::to_string(i), false));
      } else if (i % 10 == 0) {
        add("P: /devices/platform/serial8250/tty/ttyS" + std::to_string(i) +
            "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyS" + std::to_string(i) + "\n");
      } else {
        add("P: /devices/virtual/tty/tty" + std::to_string(i) + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/tty" +
            std::to_string(i) + "\n");
      }
    }
    for (const char* node : {"/dev/ttyACM0", "/dev/ttyACM1"}) {
      auto box = std::make_shared<tavrin::sim::Box>();
      auto pty = tavrin::sim::PtyBox::adopt(box, umockdev_testbed_get_dev_fd(testbed_, node));
      if (pty) servers_.push_back(std::move(*pty));
    }
  }
  ~Machine() {
    servers_.clear();
    g_object_unref(testbed_);
  }
  bool ready() const { return umockdev_in_mock_environment() && servers_.size() == 2; }

 private:
  void add(const std::string& description) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, description.c_str(), &error)) {
      std::fprintf(stderr, "testbed: %s\n", error ? error->message : "?");
    }
  }

  UMockdevTestbed* testbed_;
  std::vector<std::unique_ptr<tavrin::sim::PtyBox>> servers_;
};

// Runs `work` per iteration on a fresh machine of state.range(0) ttys.
template <class Work>
void on_machine(benchmark::State& state, Work work) {
  const Machine machine(static_cast<int>(state.range(0)));
  if (!machine.ready()) {
    state.SkipWithError("needs umockdev-wrapper");
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    if (!work(state, us)) break;
  }
  report(state, us);
}

void BM_List(benchmark::State& state) {
  on_machine(state, [](benchmark::State& s, std::vector<double>& us) {
    const auto t0 = Clock::now();
    const auto boxes = tavrin::Device::list();
    record(s, us, t0);
    if (boxes.size() != 2) s.SkipWithError("expected two boxes");
    return boxes.size() == 2;
  });
}

void BM_ScanBoxes(benchmark::State& state) {
  on_machine(state, [](benchmark::State& s, std::vector<double>& us) {
    const auto t0 = Clock::now();
    const auto ports = tavrin::find_tavrin();
    record(s, us, t0);
    return ports.size() == 2;
  });
}

void BM_ScanEveryTty(benchmark::State& state) {
  on_machine(state, [](benchmark::State& s, std::vector<double>& us) {
    const auto t0 = Clock::now();
    std::size_t boxes = 0;
    for (const auto& p : tavrin::find_ports()) {
      boxes += p.vid == tavrin::kTavrinVendorId && p.pid == tavrin::kTavrinProductId;
    }
    record(s, us, t0);
    return boxes == 2;
  });
}

void BM_Handshake(benchmark::State& state) {
  on_machine(state, [](benchmark::State& s, std::vector<double>& us) {
    const auto t0 = Clock::now();
    auto transport = tavrin::SerialTransport::open("/dev/ttyACM0");
    if (!transport) {
      s.SkipWithError(transport.error().message().c_str());
      return false;
    }
    const auto device = tavrin::Device::from_transport(std::move(*transport));
    const bool ok = static_cast<bool>(device.handshake());
    record(s, us, t0);
    return ok;
  });
}

void BM_OpenByPath(benchmark::State& state) {
  on_machine(state, [](benchmark::State& s, std::vector<double>& us) {
    const auto t0 = Clock::now();
    auto device = tavrin::Device::open("/dev/ttyACM0");
    record(s, us, t0);
    if (!device) s.SkipWithError(device.error().message().c_str());
    return static_cast<bool>(device);
  });
}

// Handshake alone and Device::open in turn in each iteration, so that a
// busy machine slows both alike; reports both medians and their ratio.
void BM_OpenAgainstHandshake(benchmark::State& state) {
  std::vector<double> handshake_us;
  std::vector<double> open_us;
  on_machine(state, [&](benchmark::State& s, std::vector<double>& us) {
    auto t0 = Clock::now();
    {
      auto transport = tavrin::SerialTransport::open("/dev/ttyACM0");
      if (!transport) return false;
      const auto device = tavrin::Device::from_transport(std::move(*transport));
      if (!device.handshake()) return false;
      handshake_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    t0 = Clock::now();
    auto device = tavrin::Device::open("/dev/ttyACM0");
    open_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    record(s, us, t0);
    return static_cast<bool>(device);
  });
  if (handshake_us.empty() || open_us.empty()) return;
  std::sort(handshake_us.begin(), handshake_us.end());
  std::sort(open_us.begin(), open_us.end());
  const double h = handshake_us[handshake_us.size() / 2];
  const double o = open_us[open_us.size() / 2];
  state.counters["handshake_median_us"] = h;
  state.counters["open_median_us"] = o;
  state.counters["open_over_handshake"] = o / h;
}

void BM_IdentityLookup(benchmark::State& state) {
  on_machine(state, [](benchmark::State& s, std::vector<double>& us) {
    const auto t0 = Clock::now();
    const auto serial = tavrin::box_serial_at("/dev/ttyACM1");
    record(s, us, t0);
    return serial == "BOX0002";
  });
}

void BM_IdentityByScan(benchmark::State& state) {
  on_machine(state, [](benchmark::State& s, std::vector<double>& us) {
    const auto t0 = Clock::now();
    std::optional<std::string> serial;
    for (const auto& p : tavrin::find_ports()) {
      if (p.vid == tavrin::kTavrinVendorId && p.pid == tavrin::kTavrinProductId &&
          tavrin::same_path(p.path, "/dev/ttyACM1")) {
        serial = p.serial;
        break;
      }
    }
    record(s, us, t0);
    return serial == "BOX0002";
  });
}

#define TAVRIN_MACHINES(b, n) \
  BENCHMARK(b)->ArgName("ttys")->Arg(2)->Arg(500)->UseManualTime()->Iterations(n)->Unit(benchmark::kMicrosecond)

TAVRIN_MACHINES(BM_List, 20);
TAVRIN_MACHINES(BM_ScanBoxes, 100);
TAVRIN_MACHINES(BM_ScanEveryTty, 20);
TAVRIN_MACHINES(BM_Handshake, 200);
TAVRIN_MACHINES(BM_OpenByPath, 200);
TAVRIN_MACHINES(BM_OpenAgainstHandshake, 300);
TAVRIN_MACHINES(BM_IdentityLookup, 200);
TAVRIN_MACHINES(BM_IdentityByScan, 20);

}  // namespace

BENCHMARK_MAIN();
