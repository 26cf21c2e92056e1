// Every export, called with null handles, null outputs, out-of-range
// enumerations and zero or huge sizes, returns its documented status and
// leaves its documented message (status-returning exports) or leaves the
// calling thread's last error alone (exports returning plain values).
//
// The table below is checked against the public header: an export the
// header declares without a row here fails ExportsDeclaredInTheHeaderAllHaveRows,
// and a row naming an export the header lacks fails as well. Adding an
// export means adding at least one row: one line with `status(...)` or
// `plain(...)`.
//
// Rows whose documented outcome depends on a fix made on another branch
// carry `awaiting("branch")`: the sweep skips them and names them, and
// DISABLED_RowsAwaitingFixesElsewhere runs just those (with
// --gtest_also_run_disabled_tests) once that branch is in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "capi/device_handle.h"
#include "sim/box.h"
#include "sim/memory_transport.h"
#include "support/last_error.h"
#include "tavrin.h"

#ifndef TAVRIN_PUBLIC_HEADER
#error "TAVRIN_PUBLIC_HEADER must name include/tavrin.h"
#endif

namespace tavrin {
namespace {

using testing::last_error;

constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();

// A failure that only the injection export reports; plain exports must
// leave it in place.
constexpr const char* kSentinel = "invalid injection action";
void set_sentinel() { (void)tavrin_device_inject(nullptr, tavrin_usage_button(1), 99); }

struct Row {
  std::string export_name;
  std::string what;
  // Status-returning rows give the status; plain rows give 1 when the
  // returned value is the documented one.
  std::function<int()> call;
  bool plain = false;
  int status = 0;
  std::string message;
  // The branch whose fix this row waits for, or empty.
  std::string awaiting_branch;

  Row awaiting(std::string branch) && {
    awaiting_branch = std::move(branch);
    return std::move(*this);
  }
};

Row status(std::string name, std::string what, std::function<TavrinStatus()> call, int expected,
           std::string message) {
  return Row{std::move(name), std::move(what), [call] { return static_cast<int>(call()); },
             false, expected, std::move(message), {}};
}

Row plain(std::string name, std::string what, std::function<bool()> holds) {
  return Row{std::move(name), std::move(what), [holds] { return holds() ? 1 : 0; }, true, 1,
             kSentinel, {}};
}

const std::string kNullPointer = "null pointer";
const std::string kNullDevice = "null device handle";
const std::string kTooLong = "frame payload too long (max 512 bytes)";
constexpr int kInvalid = TAVRIN_ERR_INVALID_ARGUMENT;

// Every function the header declares with TAVRIN_API: on the line that
// holds TAVRIN_API, the last word before the first '('.
std::set<std::string> declared_exports() {
  std::ifstream header(TAVRIN_PUBLIC_HEADER);
  std::set<std::string> names;
  const std::regex name_before_paren(R"((tavrin_[a-z0-9_]+)\s*$)");
  std::string line;
  while (std::getline(header, line)) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    if (line.find("TAVRIN_API") == std::string::npos) continue;
    const std::string head = line.substr(0, line.find('('));
    std::smatch m;
    if (std::regex_search(head, m, name_before_paren)) names.insert(m[1]);
  }
  return names;
}

class CBoundarySweep : public ::testing::Test {
 protected:
  CBoundarySweep() {
    EXPECT_EQ(tavrin_device_logs(dev, &stream), TAVRIN_OK) << last_error();
  }
  ~CBoundarySweep() override {
    tavrin_log_stream_free(stream);
    tavrin_device_free(dev);
  }

  std::vector<Row> rows();
  void run(const Row& row);

  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  TavrinDevice* dev = new TavrinDevice{Device::from_transport(sim::make_memory_transport(box))};
  TavrinLogStream* stream = nullptr;
};

std::vector<Row> CBoundarySweep::rows() {
  TavrinDevice* const d = dev;
  TavrinLogStream* const s = stream;
  const TavrinUsage button = tavrin_usage_button(1);
  const TavrinUsage bad_class{7, 0, 1};
  const TavrinUsage bad_button = tavrin_usage_button(300);
  const TavrinLockTarget axis_x = tavrin_lock_target_axis(TAVRIN_AXIS_X);
  const TavrinLockTarget bad_target = tavrin_lock_target_axis(9);
  const TavrinSetupPacket setup{0x80, 6, 0x0100, 0, 18};
  static std::uint8_t buf[1024];
  static TavrinVersion version;
  static TavrinHealth health;
  static TavrinCaps caps;
  static TavrinRate rate;
  static TavrinStats stats;
  static TavrinCounters counters;
  static TavrinDeviceInfo info;
  static TavrinImperfectStatus imperfect;
  static TavrinEmitPaceStatus pace;
  static TavrinBearing bearing;
  static TavrinRenderStatus render;
  static TavrinSpreadStatus spread;
  static TavrinLocks locks;
  static TavrinTransferResult result;
  static TavrinLogLine line;
  static TavrinPortInfo ports[2];
  static TavrinBoxInfo boxes[2];
  static bool enabled;
  static std::uint32_t millis;
  static float hz;
  static TavrinDevice* out;
  static TavrinLogStream* out_stream;
  static std::size_t total;

  // clang-format off
  return {
    // ---- constants and the last error ----
    plain("tavrin_abi_version", "is 9", [] { return tavrin_abi_version() == 9; }),
    plain("tavrin_version_string", "is 3.4.2", [] { return std::strcmp(tavrin_version_string(), "3.4.2") == 0; }),
    plain("tavrin_default_keepalive_cadence_ms", "is 500", [] { return tavrin_default_keepalive_cadence_ms() == 500; }),
    plain("tavrin_default_query_timeout_ms", "is 1000", [] { return tavrin_default_query_timeout_ms() == 1000; }),
    plain("tavrin_default_transfer_timeout_ms", "is 1500", [] { return tavrin_default_transfer_timeout_ms() == 1500; }),
    plain("tavrin_last_error_message", "null buffer, zero size", [] { return tavrin_last_error_message(nullptr, 0) == std::strlen(kSentinel); }),
    plain("tavrin_last_error_message", "null buffer, huge size", [] { return tavrin_last_error_message(nullptr, kHuge) == std::strlen(kSentinel); }),
    plain("tavrin_last_error_message", "zero size writes nothing", [] { buf[0] = 'x'; return tavrin_last_error_message(reinterpret_cast<char*>(buf), 0) == std::strlen(kSentinel) && buf[0] == 'x'; }),
    plain("tavrin_last_error_message", "size 1 writes only a NUL", [] { buf[0] = 'x'; return tavrin_last_error_message(reinterpret_cast<char*>(buf), 1) == std::strlen(kSentinel) && buf[0] == 0; }),
    plain("tavrin_last_error_proto_ver", "0 after an argument error", [] { return tavrin_last_error_proto_ver() == 0; }),

    // ---- port scan, listing, opening ----
    plain("tavrin_find_ports", "null array, null total", [] { return tavrin_find_ports(nullptr, 0, nullptr) == 0; }),
    plain("tavrin_find_ports", "null array with a capacity", [] { return tavrin_find_ports(nullptr, kHuge, &total) == 0; }),
    plain("tavrin_find_ports", "zero capacity copies nothing", [] { return tavrin_find_ports(ports, 0, nullptr) == 0; }),
    plain("tavrin_list", "null array, null total", [] { return tavrin_list(nullptr, 0, nullptr) == 0; }),
    plain("tavrin_list", "zero capacity copies nothing", [] { return tavrin_list(boxes, 0, &total) == 0; }),
    status("tavrin_device_find", "null out", [] { return tavrin_device_find(nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_open", "null path", [] { return tavrin_device_open(nullptr, &out); }, kInvalid, kNullPointer),
    status("tavrin_device_open", "null out", [] { return tavrin_device_open("/dev/null", nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_open", "path not UTF-8", [] { return tavrin_device_open("/dev/\xff\xfe", &out); }, kInvalid, "path is not valid UTF-8"),
    status("tavrin_device_open_by_id", "null id", [] { return tavrin_device_open_by_id(nullptr, &out); }, kInvalid, kNullPointer),
    status("tavrin_device_open_by_id", "null out", [] { return tavrin_device_open_by_id("a0a1a2a3a4a5", nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_open_by_id", "id not UTF-8", [] { return tavrin_device_open_by_id("\xc3\x28", &out); }, kInvalid, "id is not valid UTF-8"),
    status("tavrin_device_find_mouse_box", "null out", [] { return tavrin_device_find_mouse_box(nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_find_keyboard_box", "null out", [] { return tavrin_device_find_keyboard_box(nullptr); }, kInvalid, kNullPointer),
    plain("tavrin_device_clone", "null gives null", [] { return tavrin_device_clone(nullptr) == nullptr; }),
    plain("tavrin_device_free", "null is ignored", [] { tavrin_device_free(nullptr); return true; }),

    // ---- queries ----
    status("tavrin_device_query_version", "null handle", [] { return tavrin_device_query_version(nullptr, &version); }, kInvalid, kNullPointer),
    status("tavrin_device_query_version", "null out", [d] { return tavrin_device_query_version(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_query_health", "null handle", [] { return tavrin_device_query_health(nullptr, &health); }, kInvalid, kNullPointer),
    status("tavrin_device_query_health", "null out", [d] { return tavrin_device_query_health(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_caps", "null handle", [] { return tavrin_device_caps(nullptr, &caps); }, kInvalid, kNullPointer),
    status("tavrin_device_caps", "null out", [d] { return tavrin_device_caps(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_query_rate", "null handle", [] { return tavrin_device_query_rate(nullptr, &rate); }, kInvalid, kNullPointer),
    status("tavrin_device_query_rate", "null out", [d] { return tavrin_device_query_rate(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_query_stats", "null handle", [] { return tavrin_device_query_stats(nullptr, &stats); }, kInvalid, kNullPointer),
    status("tavrin_device_query_stats", "null out", [d] { return tavrin_device_query_stats(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_counters", "null handle", [] { return tavrin_device_counters(nullptr, &counters); }, kInvalid, kNullPointer),
    status("tavrin_device_counters", "null out", [d] { return tavrin_device_counters(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_device_info", "null handle", [] { return tavrin_device_device_info(nullptr, &info); }, kInvalid, kNullPointer),
    status("tavrin_device_device_info", "null out", [d] { return tavrin_device_device_info(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_query_imperfect", "null handle", [] { return tavrin_device_query_imperfect(nullptr, &imperfect); }, kInvalid, kNullPointer),
    status("tavrin_device_query_imperfect", "null out", [d] { return tavrin_device_query_imperfect(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_query_movement_riding", "null handle", [] { return tavrin_device_query_movement_riding(nullptr, &enabled, &millis); }, kInvalid, kNullPointer),
    status("tavrin_device_query_movement_riding", "null enabled", [d] { return tavrin_device_query_movement_riding(d, nullptr, &millis); }, kInvalid, kNullPointer),
    status("tavrin_device_query_movement_riding", "null millis", [d] { return tavrin_device_query_movement_riding(d, &enabled, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_query_emit_pace", "null handle", [] { return tavrin_device_query_emit_pace(nullptr, &pace); }, kInvalid, kNullPointer),
    status("tavrin_device_query_emit_pace", "null out", [d] { return tavrin_device_query_emit_pace(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_query_bearing", "null handle", [] { return tavrin_device_query_bearing(nullptr, &bearing); }, kInvalid, kNullPointer),
    status("tavrin_device_query_bearing", "null out", [d] { return tavrin_device_query_bearing(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_query_render", "null handle", [] { return tavrin_device_query_render(nullptr, &render); }, kInvalid, kNullPointer),
    status("tavrin_device_query_render", "null out", [d] { return tavrin_device_query_render(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_query_spread", "null handle", [] { return tavrin_device_query_spread(nullptr, &spread); }, kInvalid, kNullPointer),
    status("tavrin_device_query_spread", "null out", [d] { return tavrin_device_query_spread(d, nullptr); }, kInvalid, kNullPointer),
    plain("tavrin_caps_has_mouse", "all-zero record", [] { return !tavrin_caps_has_mouse(TavrinCaps{}); }),
    plain("tavrin_caps_has_keyboard", "all-zero record", [] { return !tavrin_caps_has_keyboard(TavrinCaps{}); }),
    plain("tavrin_caps_is_composite", "all-zero record", [] { return !tavrin_caps_is_composite(TavrinCaps{}); }),
    plain("tavrin_rate_native_hz", "interval 0 leaves hz alone", [] { hz = -1; return !tavrin_rate_native_hz(TavrinRate{}, &hz) && hz == -1; }),
    plain("tavrin_rate_native_hz", "null hz", [] { return tavrin_rate_native_hz(TavrinRate{1000, 0, 0, 0}, nullptr); }),

    // ---- constructors copy out-of-range values as given ----
    plain("tavrin_usage_button", "id 65535 kept", [] { const auto u = tavrin_usage_button(65535); return u.usage_class == 0 && u.id == 65535; }),
    plain("tavrin_usage_key", "id 65535 kept", [] { const auto u = tavrin_usage_key(65535); return u.usage_class == 1 && u.id == 65535; }),
    plain("tavrin_usage_media", "id 65535 kept", [] { const auto u = tavrin_usage_media(65535); return u.usage_class == 2 && u.id == 65535; }),
    plain("tavrin_motion_cursor", "extremes kept", [] { const auto m = tavrin_motion_cursor(INT16_MIN, INT16_MAX); return m.kind == 0 && m.dx == INT16_MIN && m.dy == INT16_MAX; }),
    plain("tavrin_motion_wheel", "extreme kept", [] { const auto m = tavrin_motion_wheel(INT16_MIN); return m.kind == 1 && m.wheel == INT16_MIN; }),
    plain("tavrin_motion_pan", "extreme kept", [] { const auto m = tavrin_motion_pan(INT16_MAX); return m.kind == 2 && m.pan == INT16_MAX; }),
    plain("tavrin_lock_target_axis", "axis 255 kept", [] { return tavrin_lock_target_axis(255).target == 255; }),
    plain("tavrin_lock_target_usage", "invalid usage kept", [] { const auto t = tavrin_lock_target_usage(TavrinUsage{9, 0, 1}); return t.target == 4 && t.usage.usage_class == 9; }),

    // ---- injection and motion ----
    status("tavrin_device_inject", "action 3 before the null handle", [button] { return tavrin_device_inject(nullptr, button, 3); }, kInvalid, "invalid injection action"),
    status("tavrin_device_inject", "null handle", [button] { return tavrin_device_inject(nullptr, button, 1); }, kInvalid, kNullDevice),
    status("tavrin_device_inject", "class 7", [d, bad_class] { return tavrin_device_inject(d, bad_class, 1); }, kInvalid, "invalid input value"),
    status("tavrin_device_inject", "button 300", [d, bad_button] { return tavrin_device_inject(d, bad_button, 1); }, kInvalid, "invalid input value"),
    status("tavrin_device_press", "null handle", [button] { return tavrin_device_press(nullptr, button); }, kInvalid, kNullDevice),
    status("tavrin_device_press", "class 7", [d, bad_class] { return tavrin_device_press(d, bad_class); }, kInvalid, "invalid input value"),
    status("tavrin_device_soft_release", "null handle", [button] { return tavrin_device_soft_release(nullptr, button); }, kInvalid, kNullDevice),
    status("tavrin_device_soft_release", "button 300", [d, bad_button] { return tavrin_device_soft_release(d, bad_button); }, kInvalid, "invalid input value"),
    status("tavrin_device_force_release", "null handle", [button] { return tavrin_device_force_release(nullptr, button); }, kInvalid, kNullDevice),
    status("tavrin_device_force_release", "class 7", [d, bad_class] { return tavrin_device_force_release(d, bad_class); }, kInvalid, "invalid input value"),
    status("tavrin_device_move_rel", "null handle", [] { return tavrin_device_move_rel(nullptr, 1, 1); }, kInvalid, kNullDevice),
    status("tavrin_device_move_rel", "extremes go out", [d] { return tavrin_device_move_rel(d, INT16_MIN, INT16_MAX); }, TAVRIN_OK, ""),
    status("tavrin_device_move_rel_now", "null handle", [] { return tavrin_device_move_rel_now(nullptr, 1, 1); }, kInvalid, kNullDevice),
    status("tavrin_device_wheel", "null handle", [] { return tavrin_device_wheel(nullptr, 1); }, kInvalid, kNullDevice),
    status("tavrin_device_wheel_now", "null handle", [] { return tavrin_device_wheel_now(nullptr, 1); }, kInvalid, kNullDevice),
    status("tavrin_device_pan", "null handle", [] { return tavrin_device_pan(nullptr, 1); }, kInvalid, kNullDevice),
    status("tavrin_device_pan_now", "null handle", [] { return tavrin_device_pan_now(nullptr, 1); }, kInvalid, kNullDevice),
    status("tavrin_device_flush_motion", "null handle", [] { return tavrin_device_flush_motion(nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_discard_motion", "null handle", [] { return tavrin_device_discard_motion(nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_move_axis", "null handle", [] { return tavrin_device_move_axis(nullptr, tavrin_motion_wheel(1), 0, 0); }, kInvalid, kNullDevice),
    status("tavrin_device_move_axis", "motion kind 3", [d] { TavrinMotion m = tavrin_motion_wheel(1); m.kind = 3; return tavrin_device_move_axis(d, m, 0, 0); }, kInvalid, "invalid motion, timing or pending"),
    status("tavrin_device_move_axis", "timing 2", [d] { return tavrin_device_move_axis(d, tavrin_motion_wheel(1), 2, 0); }, kInvalid, "invalid motion, timing or pending"),
    status("tavrin_device_move_axis", "pending 255", [d] { return tavrin_device_move_axis(d, tavrin_motion_wheel(1), 0, 255); }, kInvalid, "invalid motion, timing or pending"),

    // ---- locks ----
    status("tavrin_device_lock", "null handle", [axis_x] { return tavrin_device_lock(nullptr, axis_x, 0); }, kInvalid, kNullDevice),
    status("tavrin_device_lock", "target 9", [d, bad_target] { return tavrin_device_lock(d, bad_target, 0); }, kInvalid, "invalid lock target"),
    status("tavrin_device_lock", "usage target with class 7", [d, bad_class] { return tavrin_device_lock(d, tavrin_lock_target_usage(bad_class), 0); }, kInvalid, "invalid lock target"),
    status("tavrin_device_lock", "direction 5", [d, axis_x] { return tavrin_device_lock(d, axis_x, 5); }, kInvalid, "invalid direction"),
    status("tavrin_device_unlock", "null handle", [axis_x] { return tavrin_device_unlock(nullptr, axis_x, 0); }, kInvalid, kNullDevice),
    status("tavrin_device_unlock", "target 9", [d, bad_target] { return tavrin_device_unlock(d, bad_target, 0); }, kInvalid, "invalid lock target"),
    status("tavrin_device_unlock", "direction 255", [d, axis_x] { return tavrin_device_unlock(d, axis_x, 255); }, kInvalid, "invalid direction"),
    status("tavrin_device_scale", "null handle", [axis_x] { return tavrin_device_scale(nullptr, axis_x, 0, 50); }, kInvalid, kNullDevice),
    status("tavrin_device_scale", "target 9", [d, bad_target] { return tavrin_device_scale(d, bad_target, 0, 50); }, kInvalid, "invalid lock target"),
    status("tavrin_device_scale", "direction 5", [d, axis_x] { return tavrin_device_scale(d, axis_x, 5, 50); }, kInvalid, "invalid direction"),
    status("tavrin_device_scale", "scale 32767", [d, axis_x] { return tavrin_device_scale(d, axis_x, 0, INT16_MAX); }, TAVRIN_ERR_LOCK_SCALE_RANGE, "lock scale 32767 is outside -255 to 255 (percent of the physical value kept: 0 blocks, 100 passes, above amplifies, negative reverses)"),
    status("tavrin_device_lock_all", "null handle", [] { return tavrin_device_lock_all(nullptr, 0, 0); }, kInvalid, kNullDevice),
    status("tavrin_device_lock_all", "group 5", [d] { return tavrin_device_lock_all(d, 5, 0); }, kInvalid, "invalid blanket group"),
    status("tavrin_device_lock_all", "direction 5", [d] { return tavrin_device_lock_all(d, 0, 5); }, kInvalid, "invalid direction"),
    status("tavrin_device_unlock_all", "null handle", [] { return tavrin_device_unlock_all(nullptr, 0, 0); }, kInvalid, kNullDevice),
    status("tavrin_device_unlock_all", "group 255", [d] { return tavrin_device_unlock_all(d, 255, 0); }, kInvalid, "invalid blanket group"),
    status("tavrin_device_scale_all", "null handle", [] { return tavrin_device_scale_all(nullptr, 0, 0, 50); }, kInvalid, kNullDevice),
    status("tavrin_device_scale_all", "direction 255", [d] { return tavrin_device_scale_all(d, 0, 255, 50); }, kInvalid, "invalid direction"),
    status("tavrin_device_scale_all", "scale -32768", [d] { return tavrin_device_scale_all(d, 0, 0, INT16_MIN); }, TAVRIN_ERR_LOCK_SCALE_RANGE, "lock scale -32768 is outside -255 to 255 (percent of the physical value kept: 0 blocks, 100 passes, above amplifies, negative reverses)"),
    status("tavrin_device_query_locks", "null handle", [] { return tavrin_device_query_locks(nullptr, &locks); }, kInvalid, kNullPointer),
    status("tavrin_device_query_locks", "null out", [d] { return tavrin_device_query_locks(d, nullptr); }, kInvalid, kNullPointer),
    plain("tavrin_locks_scale_of", "null table passes", [axis_x] { return tavrin_locks_scale_of(nullptr, axis_x, 0) == 100; }),
    plain("tavrin_locks_scale_of", "direction 5 passes", [axis_x] { locks = TavrinLocks{}; return tavrin_locks_scale_of(&locks, axis_x, 5) == 100; }),
    plain("tavrin_locks_scale_of", "target 9 passes", [bad_target] { locks = TavrinLocks{}; return tavrin_locks_scale_of(&locks, bad_target, 0) == 100; }),
    plain("tavrin_locks_is_locked", "null table", [axis_x] { return !tavrin_locks_is_locked(nullptr, axis_x, 0); }),
    plain("tavrin_locks_is_locked", "direction 255", [axis_x] { locks = TavrinLocks{}; return !tavrin_locks_is_locked(&locks, axis_x, 255); }),

    // ---- raw reports and control transfers ----
    status("tavrin_device_raw", "null handle", [] { return tavrin_device_raw(nullptr, 1, TAVRIN_DIRECTION_IN, buf, 4); }, kInvalid, kNullDevice),
    status("tavrin_device_raw", "direction 9", [d] { return tavrin_device_raw(d, 1, 9, buf, 4); }, kInvalid, "invalid direction"),
    status("tavrin_device_raw", "null bytes with a length", [d] { return tavrin_device_raw(d, 1, TAVRIN_DIRECTION_IN, nullptr, 4); }, kInvalid, "null bytes with len > 0"),
    status("tavrin_device_raw", "null bytes, huge length", [d] { return tavrin_device_raw(d, 1, TAVRIN_DIRECTION_IN, nullptr, kHuge); }, kInvalid, "null bytes with len > 0"),
    status("tavrin_device_raw", "null bytes, zero length", [d] { return tavrin_device_raw(d, 1, TAVRIN_DIRECTION_IN, nullptr, 0); }, TAVRIN_OK, ""),
    status("tavrin_device_raw", "511 bytes", [d] { return tavrin_device_raw(d, 1, TAVRIN_DIRECTION_OUT, buf, 511); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_device_raw", "huge length", [d] { return tavrin_device_raw(d, 1, TAVRIN_DIRECTION_IN, buf, kHuge); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_device_transfer", "null handle", [setup] { return tavrin_device_transfer(nullptr, 1, setup, nullptr, 0, &result); }, kInvalid, kNullPointer),
    status("tavrin_device_transfer", "null result", [d, setup] { return tavrin_device_transfer(d, 1, setup, nullptr, 0, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_transfer", "null data with a length", [d, setup] { return tavrin_device_transfer(d, 1, setup, nullptr, 8, &result); }, kInvalid, "null out_data with out_len > 0"),
    status("tavrin_device_transfer", "null data, huge length", [d, setup] { return tavrin_device_transfer(d, 1, setup, nullptr, kHuge, &result); }, kInvalid, "null out_data with out_len > 0"),
    status("tavrin_device_transfer", "504 data bytes", [d, setup] { return tavrin_device_transfer(d, 1, setup, buf, 504, &result); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_device_transfer", "huge length", [d, setup] { return tavrin_device_transfer(d, 1, setup, buf, kHuge, &result); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_device_transfer_timeout", "null handle", [setup] { return tavrin_device_transfer_timeout(nullptr, 1, setup, nullptr, 0, 10, &result); }, kInvalid, kNullPointer),
    status("tavrin_device_transfer_timeout", "null result", [d, setup] { return tavrin_device_transfer_timeout(d, 1, setup, nullptr, 0, 10, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_transfer_timeout", "null data with a length", [d, setup] { return tavrin_device_transfer_timeout(d, 1, setup, nullptr, 1, 10, &result); }, kInvalid, "null out_data with out_len > 0"),
    status("tavrin_device_transfer_timeout", "huge timeout, box answers", [d, setup] { return tavrin_device_transfer_timeout(d, 1, setup, nullptr, 0, UINT32_MAX, &result); }, TAVRIN_OK, ""),
    status("tavrin_device_transfer_timeout", "huge length", [d, setup] { return tavrin_device_transfer_timeout(d, 1, setup, buf, kHuge, 10, &result); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),

    // ---- log streams ----
    status("tavrin_device_logs", "null handle", [] { return tavrin_device_logs(nullptr, &out_stream); }, kInvalid, kNullPointer),
    status("tavrin_device_logs", "null out", [d] { return tavrin_device_logs(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_log_stream_recv", "null stream", [] { return tavrin_log_stream_recv(nullptr, &line); }, kInvalid, kNullPointer),
    status("tavrin_log_stream_recv", "null out", [s] { return tavrin_log_stream_recv(s, nullptr); }, kInvalid, kNullPointer),
    plain("tavrin_log_stream_try_recv", "null stream", [] { return !tavrin_log_stream_try_recv(nullptr, &line); }),
    plain("tavrin_log_stream_try_recv", "null out", [s] { return !tavrin_log_stream_try_recv(s, nullptr); }),
    plain("tavrin_log_stream_recv_timeout", "null stream", [] { return !tavrin_log_stream_recv_timeout(nullptr, 0, &line); }),
    plain("tavrin_log_stream_recv_timeout", "null out, huge timeout", [s] { return !tavrin_log_stream_recv_timeout(s, UINT64_MAX, nullptr); }),
    plain("tavrin_log_stream_recv_timeout", "zero timeout, nothing queued", [s] { return !tavrin_log_stream_recv_timeout(s, 0, &line); }),
    plain("tavrin_log_stream_clone", "null gives null", [] { return tavrin_log_stream_clone(nullptr) == nullptr; }),
    plain("tavrin_log_stream_free", "null is ignored", [] { tavrin_log_stream_free(nullptr); return true; }),

    // ---- settings, commands, reconnect, reapply ----
    status("tavrin_device_allow_imperfect_clones", "null handle", [] { return tavrin_device_allow_imperfect_clones(nullptr, true); }, kInvalid, kNullDevice),
    status("tavrin_device_set_movement_riding", "null handle", [] { return tavrin_device_set_movement_riding(nullptr, 1, 0); }, kInvalid, kNullDevice),
    status("tavrin_device_set_movement_riding", "huge milliseconds", [d] { return tavrin_device_set_movement_riding(d, 1, UINT32_MAX); }, TAVRIN_OK, ""),
    status("tavrin_device_set_emit_pace", "mode 3 before the handle", [] { return tavrin_device_set_emit_pace(nullptr, 3, 0, 0); }, kInvalid, "invalid emit pacing mode"),
    status("tavrin_device_set_bearing", "null handle before mode 2", [] { return tavrin_device_set_bearing(nullptr, 0, 2); }, kInvalid, kNullDevice),
    status("tavrin_device_set_bearing", "mode 2", [d] { return tavrin_device_set_bearing(d, 0, 2); }, kInvalid, "invalid bearing mode"),
    status("tavrin_device_set_render", "mode 4 before the handle", [] { return tavrin_device_set_render(nullptr, 4, false); }, kInvalid, "invalid render mode"),
    status("tavrin_device_set_spread", "null handle", [] { return tavrin_device_set_spread(nullptr, 1); }, kInvalid, kNullDevice),
    status("tavrin_device_set_name", "null name", [d] { return tavrin_device_set_name(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_set_name", "512 bytes", [d] { static const std::string n(512, 'n'); return tavrin_device_set_name(d, n.c_str()); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_device_clear_name", "null handle", [] { return tavrin_device_clear_name(nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_led", "target 3 before the handle", [] { return tavrin_device_led(nullptr, 3, 0, 0); }, kInvalid, "invalid LED target or mode"),
    status("tavrin_device_reboot", "target 4 before the handle", [] { return tavrin_device_reboot(nullptr, 4); }, kInvalid, "invalid reboot target"),
    status("tavrin_device_reset", "null handle", [] { return tavrin_device_reset(nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_factory_reset", "null handle", [] { return tavrin_device_factory_reset(nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_reconnect", "null handle", [] { return tavrin_device_reconnect(nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_reapply", "null handle", [] { return tavrin_device_reapply(nullptr); }, kInvalid, kNullDevice),

    // ---- session notices ----
    status("tavrin_device_session_notices", "null handle", [] { TavrinSessionStream* o = nullptr; return tavrin_device_session_notices(nullptr, &o); }, kInvalid, kNullPointer),
    status("tavrin_device_session_notices", "null out", [d] { return tavrin_device_session_notices(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_session_stream_recv", "null stream", [] { TavrinSessionNotice n; return tavrin_session_stream_recv(nullptr, &n); }, kInvalid, kNullPointer),
    plain("tavrin_session_stream_try_recv", "null stream", [] { TavrinSessionNotice n; return !tavrin_session_stream_try_recv(nullptr, &n); }),
    plain("tavrin_session_stream_recv_timeout", "null stream, huge timeout", [] { TavrinSessionNotice n; return !tavrin_session_stream_recv_timeout(nullptr, UINT64_MAX, &n); }),
    plain("tavrin_session_stream_fd", "null gives -1", [] { return tavrin_session_stream_fd(nullptr) == -1; }),
    plain("tavrin_session_stream_dropped", "null gives 0", [] { return tavrin_session_stream_dropped(nullptr) == 0; }),
    plain("tavrin_session_stream_free", "null is ignored", [] { tavrin_session_stream_free(nullptr); return true; }),
  };
  // clang-format on
}

void CBoundarySweep::run(const Row& row) {
  SCOPED_TRACE(row.export_name + ": " + row.what);
  set_sentinel();
  const int got = row.call();
  const std::string message = last_error();
  if (row.plain) {
    EXPECT_EQ(got, 1) << "returned value is not the documented one";
    EXPECT_EQ(message, kSentinel) << "a plain export touched the last error";
  } else {
    EXPECT_EQ(got, row.status);
    EXPECT_EQ(message, row.message);
    EXPECT_EQ(tavrin_last_error_proto_ver(), 0);
  }
}

TEST_F(CBoundarySweep, EveryRowGivesItsDocumentedOutcome) {
  std::vector<std::string> awaiting;
  for (const Row& row : rows()) {
    if (!row.awaiting_branch.empty()) {
      awaiting.push_back(row.export_name + " (" + row.what + "): needs branch " +
                         row.awaiting_branch);
      continue;
    }
    run(row);
  }
  for (const auto& a : awaiting) std::cout << "[ AWAITING ] " << a << "\n";
}

TEST_F(CBoundarySweep, DISABLED_RowsAwaitingFixesElsewhere) {
  for (const Row& row : rows()) {
    if (!row.awaiting_branch.empty()) run(row);
  }
}

TEST_F(CBoundarySweep, ExportsDeclaredInTheHeaderAllHaveRows) {
  const std::set<std::string> declared = declared_exports();
  ASSERT_GT(declared.size(), 50u) << "could not read " << TAVRIN_PUBLIC_HEADER;
  std::set<std::string> covered;
  for (const Row& row : rows()) covered.insert(row.export_name);
  for (const auto& name : declared) {
    EXPECT_TRUE(covered.count(name)) << name << " is declared in tavrin.h but has no sweep row";
  }
  for (const auto& name : covered) {
    EXPECT_TRUE(declared.count(name)) << name << " has a sweep row but tavrin.h does not declare it";
  }
}

}  // namespace
}  // namespace tavrin
