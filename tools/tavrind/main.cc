// tavrind: holds one Tavrin box for as long as it runs (the library rides
// out unplugs and box restarts) and shares it on D-Bus, so that several
// programs use the box at once and what a client scoped to itself is
// withdrawn when it leaves.
//
//   tavrind [--port PATH | --id ID] [--session | --system | --address ADDR]
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "presets.h"
#include "service.h"
#include "tavrin.h"

namespace tavrind {

namespace {

std::vector<TavrinPortInfo> scan_ports() {
  size_t total = 0;
  tavrin_find_ports(nullptr, 0, &total);
  std::vector<TavrinPortInfo> ports(total);
  ports.resize(tavrin_find_ports(ports.data(), ports.size(), nullptr));
  return ports;
}

int exit_code_of(TavrinStatus status) {
  switch (status) {
    case TAVRIN_ERR_NOT_FOUND:
      return kExitNoBox;
    case TAVRIN_ERR_PROTOCOL_VERSION:
      return kExitProtocol;
    default:
      return kExitFailure;
  }
}

// Opens the box the options name; fills what is known of its identity.
TavrinStatus open_box(const Options& o, TavrinDevice** device, BoxIdentity& identity) {
  const std::vector<TavrinPortInfo> ports = scan_ports();
  TavrinStatus status;
  if (!o.id.empty()) {
    status = tavrin_device_open_by_id(o.id.c_str(), device);
    for (const TavrinPortInfo& p : ports) {
      if (p.has_serial && strcasecmp(p.serial, o.id.c_str()) == 0) identity.port = p.path;
    }
    identity.instance = instance_name(o.id);
  } else {
    identity.port = o.port;
    if (identity.port.empty()) {
      if (ports.empty()) return TAVRIN_ERR_NOT_FOUND;
      identity.port = ports.front().path;
    }
    status = tavrin_device_open(identity.port.c_str(), device);
    identity.instance = instance_name(identity.port);
  }
  for (const TavrinPortInfo& p : ports) {
    if (identity.port == p.path && p.has_serial) identity.serial = p.serial;
  }
  if (!o.instance.empty()) identity.instance = o.instance;
  return status;
}

int open_bus(const Options& o, sd_bus** bus) {
  switch (o.bus) {
    case BusKind::Session:
      return sd_bus_open_user(bus);
    case BusKind::System:
      return sd_bus_open_system(bus);
    case BusKind::Address:
      break;
  }
  int r = sd_bus_new(bus);
  if (r >= 0) r = sd_bus_set_address(*bus, o.address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(*bus, 1);
  if (r >= 0) r = sd_bus_negotiate_fds(*bus, 1);
  if (r >= 0) r = sd_bus_start(*bus);
  return r;
}

int run(const Options& o) {
  // SIGTERM and SIGINT end the event loop: blocked before the library
  // starts its threads, so that none of them takes the signal instead.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  TavrinDevice* device = nullptr;
  BoxIdentity identity;
  const TavrinStatus status = open_box(o, &device, identity);
  if (status != TAVRIN_OK) {
    char message[512];
    tavrin_last_error_message(message, sizeof message);
    std::fprintf(stderr, "tavrind: %s\n",
                 status == TAVRIN_ERR_NOT_FOUND && !message[0] ? "no box found" : message);
    return exit_code_of(status);
  }
  sd_event* loop = nullptr;
  sd_bus* bus = nullptr;
  int r = sd_event_default(&loop);
  if (r >= 0) r = open_bus(o, &bus);
  if (r < 0) {
    std::fprintf(stderr, "tavrind: cannot connect to the bus: %s\n", strerror(-r));
    sd_event_unref(loop);
    tavrin_device_free(device);
    return kExitFailure;
  }
  sd_event_add_signal(loop, nullptr, SIGTERM, nullptr, nullptr);
  sd_event_add_signal(loop, nullptr, SIGINT, nullptr, nullptr);
  sd_bus_attach_event(bus, loop, SD_EVENT_PRIORITY_NORMAL);
  int code = 0;
  {
    Service service(loop, bus, device, identity);
    if (!o.preset.empty()) {
      std::string source;
      auto preset = choose_preset(o.preset, identity.serial, source);
      if (preset) {
        service.hold_preset(std::move(*preset), std::move(source));
      } else {
        std::fprintf(stderr, "tavrind: no preset in %s for this box\n", o.preset.c_str());
      }
    }
    r = service.publish();
    if (r < 0) {
      std::fprintf(stderr, "tavrind: cannot publish org.tavrin.Box.%s: %s\n",
                   identity.instance.c_str(), strerror(-r));
      code = kExitFailure;
    } else {
      std::printf("org.tavrin.Box.%s\n", identity.instance.c_str());
      std::fflush(stdout);
      r = sd_event_loop(loop);
      if (r < 0) code = kExitFailure;
    }
    sd_bus_flush(bus);
  }
  sd_bus_flush_close_unref(bus);
  sd_event_unref(loop);
  tavrin_device_free(device);
  return code;
}

}  // namespace

}  // namespace tavrind

int main(int argc, char** argv) {
  // Nothing this program runs needs more privileges than it started with.
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  int exit_code = 0;
  const auto options = tavrind::parse_options(argc, argv, exit_code);
  if (!options) return exit_code;
  return tavrind::run(*options);
}
