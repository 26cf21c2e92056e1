// Hotplug monitor exports: boxes arriving and leaving.
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "capi/convert.h"
#include "capi/error.h"
#include "capi/messages.h"
#include "capi/ports.h"
#include "capi/record.h"
#include "capi/record_exports.h"
#include "device/box_monitor.h"
#include "tavrin.h"
#include "util/deadline.h"
#include "util/utf8.h"

struct TavrinMonitor {
  std::unique_ptr<tavrin::BoxMonitor> monitor;
};

using namespace tavrin;

namespace {

static_assert(sizeof(TavrinMonitorRecord) == 984);
static_assert(alignof(TavrinMonitorRecord) == 8);
static_assert(offsetof(TavrinMonitorRecord, at_ns) == 8);
static_assert(offsetof(TavrinMonitorRecord, port) == 16);
static_assert(offsetof(TavrinMonitorRecord, usb_path) == 662);
static_assert(offsetof(TavrinMonitorRecord, manufacturer) == 726);
static_assert(offsetof(TavrinMonitorRecord, product) == 854);
static_assert(static_cast<int>(PresenceChange::Kind::Arrived) == TAVRIN_MONITOR_ARRIVED);
static_assert(static_cast<int>(PresenceChange::Kind::Left) == TAVRIN_MONITOR_LEFT);

constexpr std::string_view kInvalidMonitorFlags = "invalid monitor flags";
constexpr std::string_view kSerialNotUtf8 = "serial is not valid UTF-8";
constexpr std::uint32_t kKnownFlags = TAVRIN_MONITOR_ENUMERATE;

// False when the port's path does not fit the record: the port scan leaves
// such a port out, so the monitor does too.
bool record_to_c(const HotplugRecord& r, TavrinMonitorRecord& out) {
  out = capi::zeroed_record<TavrinMonitorRecord>();
  if (!capi::port_to_c(r.box.port, out.port)) return false;
  out.event = static_cast<std::uint8_t>(r.kind);
  out.at_ns = r.at_ns;
  capi::copy_text(out.usb_path, r.box.usb_path);
  out.has_manufacturer = r.box.manufacturer ? 1 : 0;
  capi::copy_text(out.manufacturer, r.box.manufacturer.value_or(""));
  out.has_product = r.box.product ? 1 : 0;
  capi::copy_text(out.product, r.box.product.value_or(""));
  return true;
}

// Receives until a record converts, the deadline passes or the monitor closes.
Received<TavrinMonitorRecord> receive(BoxMonitor& monitor, Instant deadline) {
  for (;;) {
    auto got = monitor.recv_until(deadline);
    if (!got) {
      return got.disconnected() ? Received<TavrinMonitorRecord>::make_disconnected()
                                : Received<TavrinMonitorRecord>::make_timeout();
    }
    TavrinMonitorRecord record;
    if (record_to_c(*got, record)) return Received<TavrinMonitorRecord>::make_value(record);
  }
}

std::optional<TavrinMonitorRecord> receive_now(BoxMonitor& monitor) {
  while (auto got = monitor.try_recv()) {
    TavrinMonitorRecord record;
    if (record_to_c(*got, record)) return record;
  }
  return std::nullopt;
}

Result<TavrinMonitorRecord> receive_blocking(TavrinMonitor& m) {
  for (;;) {
    auto got = receive(*m.monitor, kNoDeadline);
    if (got) return *got;
    if (got.disconnected()) return Error::device_disconnected();
  }
}

}  // namespace

extern "C" TAVRIN_API TavrinStatus tavrin_monitor_new(uint32_t flags, const char* serial,
                                                      TavrinMonitor** out) {
  return capi::guard_status([&] {
    if ((flags & ~kKnownFlags) != 0) return capi::reject(kInvalidMonitorFlags);
    if (!out) return capi::reject(capi::msg::kNullPointer);
    MonitorOptions options;
    options.enumerate = (flags & TAVRIN_MONITOR_ENUMERATE) != 0;
    if (serial != nullptr) {
      const std::string_view text(serial);
      if (!is_valid_utf8(text)) return capi::reject(kSerialNotUtf8);
      options.serial = std::string(text);
    }
    auto monitor = BoxMonitor::open(std::move(options));
    return capi::status_of(monitor, [&](auto& m) { *out = new TavrinMonitor{std::move(m)}; });
  });
}

extern "C" TAVRIN_API TavrinStatus tavrin_monitor_recv(TavrinMonitor* monitor,
                                                       TavrinMonitorRecord* out) {
  return capi::fill_record(monitor, out, receive_blocking,
                           [](const TavrinMonitorRecord& r) { return r; });
}

extern "C" TAVRIN_API bool tavrin_monitor_try_recv(TavrinMonitor* monitor,
                                                   TavrinMonitorRecord* out) {
  return capi::poll_record(
      monitor, out,
      [](TavrinMonitor& m) { return receive_now(*m.monitor); },
      [](const TavrinMonitorRecord& r) { return r; });
}

extern "C" TAVRIN_API bool tavrin_monitor_recv_timeout(TavrinMonitor* monitor,
                                                       uint64_t timeout_ms,
                                                       TavrinMonitorRecord* out) {
  return capi::poll_record(
      monitor, out,
      [&](TavrinMonitor& m) {
        return receive(*m.monitor, deadline_after(capi::millis(timeout_ms))).take();
      },
      [](const TavrinMonitorRecord& r) { return r; });
}

extern "C" TAVRIN_API int tavrin_monitor_fd(const TavrinMonitor* monitor) {
  return capi::guard(-1, [&] { return monitor ? monitor->monitor->fd() : -1; });
}

extern "C" TAVRIN_API void tavrin_monitor_free(TavrinMonitor* monitor) {
  capi::guard_void([&] { delete monitor; });
}
