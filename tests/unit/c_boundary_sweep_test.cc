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
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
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

// Passed as a length, count, capacity or size wherever a row probes overflow. Any arithmetic such
// as `len + header` would wrap on it. The expected statuses (null pointer, invalid argument or
// payload too long) show that each export rejects the value before sizing or reading anything.
constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
// Too big for any allocation to succeed, yet small enough to be tried.
constexpr std::size_t kTera = std::size_t{1} << 40;
// One byte more than a 16-bit length field holds.
constexpr std::size_t kPast16Bits = 0x10000;

// A failure that only the injection export reports; plain exports must
// leave it in place.
constexpr const char* kSentinel = "invalid injection action";
// The row "action 3 before the null handle" shows that the injection export checks the action
// before the handle. Action 99 is also out of range, so this call leaves exactly kSentinel as the
// calling thread's last error, even with a null device. run() calls this before every row, so each
// row starts from one known last error.
void set_sentinel() { (void)tavrin_device_inject(nullptr, tavrin_usage_button(1), 99); }

// One probe of one export. run() executes it, and ExportsDeclaredInTheHeaderAllHaveRows reads only
// export_name from it. An export may have any number of rows. The header check needs at least one.
struct Row {
  // Must be the export's exact C name. The header check compares it with the names
  // declared_exports() pulls out of tavrin.h, so a typo fails in both directions.
  std::string export_name;
  // Short description of the boundary being probed. It only goes into the SCOPED_TRACE text, so
  // two rows for one export can be told apart in a failure.
  std::string what;
  // Status-returning rows give the status; plain rows give 1 when the
  // returned value is the documented one.
  std::function<int()> call;
  // Chooses between the two checks in run(). Plain rows are judged on a returned 1 and an
  // unchanged (or documented) last error. Status rows are judged on status, message and protocol
  // version.
  bool plain = false;
  // For status rows, the expected TavrinStatus as an int. For plain rows it is always 1, the value
  // the wrapped predicate gives when it holds.
  int status = 0;
  // The last error expected right after the call. It is an empty string where a status row expects
  // TAVRIN_OK. It is kSentinel for ordinary plain rows, meaning the export left the message
  // set_sentinel() put there.
  std::string message;
};

// Builds a status row. The expected value is taken as int so that TAVRIN_OK, kInvalid and the
// other status constants can all be passed without casts.
Row status(std::string name, std::string what, std::function<TavrinStatus()> call, int expected,
           std::string message) {
  // The TavrinStatus result is cast to int so that status and plain rows share one
  // `std::function<int()>` type. The wrapped call is captured by copy, so the row stays valid
  // after rows() returns.
  return Row{std::move(name), std::move(what), [call] { return static_cast<int>(call()); },
             false, expected, std::move(message)};
}

// Builds a plain row. The predicate itself calls the export and compares its return value with the
// documented one, so the row only records whether that comparison held.
Row plain(std::string name, std::string what, std::function<bool()> holds) {
  // The expected message is kSentinel. run() sets that message just before the call, so this
  // demands that the export did not write the calling thread's last error at all, neither clearing
  // nor replacing it.
  return Row{std::move(name), std::move(what), [holds] { return holds() ? 1 : 0; }, true, 1,
             kSentinel};
}

// A plain export whose failure is documented to set the last error.
Row plain_failing(std::string name, std::string what, std::function<bool()> holds,
                  std::string message) {
  // Starts from an ordinary plain row, so call, plain and status keep their usual values. Only the
  // expected message differs.
  Row row = plain(std::move(name), std::move(what), std::move(holds));
  // The export must now leave this message rather than kSentinel. run() still expects the
  // predicate to give 1, so the returned value is checked as well.
  row.message = std::move(message);
  // Returned by value. The Row's std::string and std::function members move out with it.
  return row;
}

// Message expected when a status export gets a null handle or a null pointer argument. The rows
// show that the query, stream, transform and rewrite exports use this one even for a null device.
const std::string kNullPointer = "null pointer";
// Message expected from the action-style device exports (inject, press, move, lock, reset and so
// on) when the device handle is null. It differs from kNullPointer, so the rows pin which wording
// each export uses.
const std::string kNullDevice = "null device handle";
// The rows show that data shorter than 512 bytes is still refused: 511 raw bytes, 504 transfer
// data bytes and a 512-byte name all give this message. The limit therefore applies to what the
// export encodes around the caller's bytes, not to those bytes alone.
const std::string kTooLong = "frame payload too long (max 512 bytes)";
// Alias that keeps the long table rows short. Most rows expect this status.
constexpr int kInvalid = TAVRIN_ERR_INVALID_ARGUMENT;

// Every function the header declares with TAVRIN_API: on the line that
// holds TAVRIN_API, the last word before the first '('.
std::set<std::string> declared_exports() {
  // TAVRIN_PUBLIC_HEADER is required by the #error above. If the file cannot be opened, the first
  // getline fails and an empty set comes back. The `ASSERT_GT(declared.size(), 50u)` check in the
  // coverage test turns that into a failure instead of a vacuous pass.
  std::ifstream header(TAVRIN_PUBLIC_HEADER);
  std::set<std::string> names;
  // The name must be followed only by whitespace up to the end of the text before the first '(',
  // so only the last word there matches. For `TAVRIN_API TavrinStatus tavrin_device_open(const
  // char* path,` the head is `TAVRIN_API TavrinStatus tavrin_device_open` and the capture is
  // `tavrin_device_open`. Only lowercase letters, digits and underscores after `tavrin_` match.
  const std::regex name_before_paren(R"((tavrin_[a-z0-9_]+)\s*$)");
  std::string line;
  while (std::getline(header, line)) {
    // Finds the first non-blank character, so an indented preprocessor line is still recognised by
    // its '#'.
    const auto first = line.find_first_not_of(" \t");
    // Blank lines are skipped, and so are preprocessor lines. A `#define TAVRIN_API ...` line
    // contains the macro but declares no export, and must not add a name.
    if (first == std::string::npos || line[first] == '#') continue;
    // The macro must sit on the same line as the name. A declaration that puts TAVRIN_API alone on
    // one line and the function name on the next is not collected.
    if (line.find("TAVRIN_API") == std::string::npos) continue;
    // When the line has no '(', find returns npos and `substr(0, npos)` keeps the whole line. The
    // regex then matches only if a `tavrin_` word ends that line.
    const std::string head = line.substr(0, line.find('('));
    std::smatch m;
    // Inserting into a set collapses a name that appears on more than one TAVRIN_API line into a
    // single entry.
    if (std::regex_search(head, m, name_before_paren)) names.insert(m[1]);
  }
  // A sorted set, so the coverage test reports missing rows in alphabetical order.
  return names;
}

// Google Test builds a new fixture for each TEST_F, so each test gets its own in-memory box,
// device, log stream, clip, timeline, frame and builder. Changes made by rows in one test never
// reach the other.
class CBoundarySweep : public ::testing::Test {
 protected:
  // Members are initialised in declaration order before this body runs, so dev already wraps the
  // in-memory transport when the two exports below are called.
  CBoundarySweep() {
    // Gives the log-stream rows a live stream. The failure text appends the library's last error.
    // EXPECT is used because Google Test's fatal ASSERT macros cannot be used in a constructor. If
    // this fails, stream stays null and the rows that use it still run.
    EXPECT_EQ(tavrin_device_logs(dev, &stream), TAVRIN_OK) << last_error();
    // Gives the clip rows (append, set_loop, bind and others) a live clip created from the same
    // device.
    EXPECT_EQ(tavrin_device_clip(dev, &clip), TAVRIN_OK) << last_error();
  }
  // Handles are released in the reverse of the order they depend on, with the clip and log stream
  // before the device they came from. The table's "null is ignored" rows check that each of these
  // free exports accepts null, which covers a stream or clip that the constructor failed to get.
  ~CBoundarySweep() override {
    tavrin_clip_builder_free(builder);
    tavrin_clip_frame_free(frame);
    tavrin_timeline_free(timeline);
    tavrin_clip_free(clip);
    tavrin_log_stream_free(stream);
    tavrin_device_free(dev);
  }

  // Built anew on each call. The list holds closures over this fixture's handles, so it must not
  // outlive the fixture.
  std::vector<Row> rows();
  // Runs one row against the calling thread's last error and records failures with the row's name
  // and description.
  void run(const Row& row);

  // Shared with the memory transport made from it, so the simulated box stays alive as long as
  // either the fixture or the device holds it.
  std::shared_ptr<sim::Box> box = std::make_shared<sim::Box>();
  // Constructs the C handle directly around a Device on the in-memory transport, without going
  // through the open or find exports. Rows with a live handle then reach the simulated box, which
  // is how "huge timeout, box answers" can expect TAVRIN_OK. It must be declared after box, whose
  // value it reads.
  TavrinDevice* dev = new TavrinDevice{Device::from_transport(sim::make_memory_transport(box))};
  // Null until the constructor body fills it through tavrin_device_logs.
  TavrinLogStream* stream = nullptr;
  // Null until the constructor body fills it through tavrin_device_clip.
  TavrinClip* clip = nullptr;
  // These three come from the library's own constructors in the initialisers. They are independent
  // of the device and are freed in the destructor.
  TavrinTimeline* timeline = tavrin_timeline_new();
  TavrinClipFrame* frame = tavrin_clip_frame_new();
  TavrinClipBuilder* builder = tavrin_clip_builder_new();
};

// The lambdas in the table run later, inside run(), after this function has returned. Anything
// they use must therefore be captured by copy or have static storage. Nothing here may be referred
// to as a plain local by reference.
std::vector<Row> CBoundarySweep::rows() {
  // Copies of the fixture's pointers, taken after the constructor has filled stream and clip.
  // Lambdas capture these values rather than `this`, which keeps each row's dependencies visible
  // in its capture list.
  TavrinDevice* const d = dev;
  TavrinLogStream* const s = stream;
  TavrinClip* const c = clip;
  TavrinTimeline* const tl = timeline;
  TavrinClipFrame* const f = frame;
  TavrinClipBuilder* const b = builder;
  // A valid usage, used wherever a row wants the usage argument to pass validation so that another
  // argument is the one that fails.
  const TavrinUsage button = tavrin_usage_button(1);
  // usage_class 7 lies outside the classes the button, key and media constructors produce (0, 1
  // and 2 per the constructor rows). The rows expect "invalid input value", "invalid lock target",
  // "invalid clip usage" or a refused catch filter for it.
  const TavrinUsage bad_class{7, 0, 1};
  // Built through the button constructor, which copies ids as given, so id 300 reaches the
  // exports. There it is refused as an invalid input value or clip usage.
  const TavrinUsage bad_button = tavrin_usage_button(300);
  // A valid lock target, used so that direction, scale or the handle is the argument under test.
  const TavrinLockTarget axis_x = tavrin_lock_target_axis(TAVRIN_AXIS_X);
  // The axis constructor copies 9 unchanged (the "axis 255 kept" row shows that it copies as
  // given). The lock, scale and transform exports then refuse the value as an invalid target.
  const TavrinLockTarget bad_target = tavrin_lock_target_axis(9);
  // One fixed setup record shared by every control-transfer row. Only the handle, data pointer,
  // data length and timeout vary between those rows.
  const TavrinSetupPacket setup{0x80, 6, 0x0100, 0, 18};
  // Static so that capture-less lambdas can use it and it outlives rows(). It serves as a byte
  // source of up to 511 bytes, as a char buffer for the last-error rows, and as a real pointer
  // paired with lengths far larger than it. The rows expect those lengths to be refused before any
  // byte is read.
  static std::uint8_t buf[1024];
  // 0x10000 zero bytes, so the 16-bit length rows pass a real buffer of the stated size. The
  // 0xFFFF-byte row then expects TAVRIN_OK, and the 0x10000-byte rows expect payload too long.
  static const std::vector<std::uint8_t> big(kPast16Bits);
  // Destinations for out-parameters. They are static for the same reason as buf. In every row that
  // passes one, another argument is null or invalid, so the expected outcome is a refusal and
  // their contents are never checked.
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
  // Out-parameters for movement-riding queries. Each row nulls a different one of the handle,
  // enabled and millis arguments.
  static bool enabled;
  static std::uint32_t millis;
  static float hz;
  // Where a successful open would store a new handle. Every row that passes it expects a refusal,
  // so nothing is expected to be stored here.
  static TavrinDevice* out;
  static TavrinLogStream* out_stream;
  // Total-count destination for the port scan. The "null array with a capacity" row still expects
  // a return of 0 when it is supplied.
  static std::size_t total;
  // Input records that rows fill before the call, for example by resetting `transform =
  // TavrinTransform{}`. They are shared static state, so each row must set every field it relies
  // on instead of trusting what an earlier row left behind.
  static TavrinTransform transform;
  static TavrinTransforms transforms;
  static TavrinRewriteRule rule;
  static TavrinRewriteTable rewrite_table;
  static TavrinPatch patch;
  // Static output records for the patch-set and firmware queries. Those rows pass either a null
  // handle or a null out pointer, so these are only ever handed over, never inspected.
  static TavrinPatchSet patch_set;
  static TavrinFirmwareInfo firmware;
  static TavrinCatchState catch_state;
  // Shared by the catch-filter constructor rows (which read back the fields they set) and the
  // subscription rows (which copy good_filter or refused_filter into it first).
  static TavrinCatchFilter filter;
  // Destinations for new event and input streams. Every row passing them expects a refusal, so
  // they are never freed here.
  static TavrinEventStream* out_events;
  static TavrinInputStream* out_inputs;
  // Records that rows reset with `{}` and then adjust a single field of, such as domain,
  // captured_len or count, to probe one boundary at a time.
  static TavrinCatchEvent catch_event;
  static TavrinInputEvent input_event;
  static TavrinTimePoint point;
  static TavrinTrafficEvent traffic;
  static TavrinUsageEvent usage_event;
  // Four slots, but the "null stream, huge capacity" row claims kHuge. That row expects 0 held
  // usages back, so the null stream has to be detected before the capacity is used.
  static TavrinUsage held[4];
  static TavrinClip* out_clip;
  static TavrinClipStatus clip_status;
  static TavrinClipSettings clip_settings;
  static TavrinClipPacketTrigger packet_trigger;
  // The row sets it to 7 first. It must still be 7 after the call, showing that a null event does
  // not write the out byte.
  static std::uint8_t out_byte;
  // The row sets it to 99 first. The null event must bring it to 0, while the data pointer comes
  // back null.
  static std::size_t len;
  // A filter expected to be accepted: the watch-axes constructor gives catch_class
  // TAVRIN_CATCH_AXIS with id 0xFFFF. Rows use it so that the null handle, null out, zero count or
  // an altered direction is what fails.
  const TavrinCatchFilter good_filter = tavrin_catch_filter_watch_axes();
  // The same record the watch constructors return for an out-of-range class, axis or usage (every
  // class with id 0, per the "gives the refused record" rows). The subscription exports reject it
  // with "catch filter names no known class or direction".
  const TavrinCatchFilter refused_filter{TAVRIN_CATCH_EVERY_CLASS, 0, 0, 0, 0};
  // A trigger on the valid button, with the remaining fields zeroed. The bind rows copy it and
  // change one field (usage, edge or action) so that only that field is invalid.
  const TavrinClipTrigger trigger{button, 0, 0, false, 0};
  // Built by lambdas because they are aggregates with many fields. Each zero-initialises the
  // record and sets one out-of-range field: op 255, rewrite class 3, patch section 255, or an
  // input catch class on a packet trigger.
  const auto bad_transform = [] { TavrinTransform t{}; t.op = 255; return t; };
  const auto bad_rule = [] { TavrinRewriteRule r{}; r.rewrite_class = 3; return r; };
  const auto bad_patch = [] { TavrinPatch p{}; p.section = 255; return p; };
  const auto bad_packet_trigger = [] { TavrinClipPacketTrigger t{}; t.catch_class = TAVRIN_CATCH_BUTTON; return t; };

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

    // ---- hotplug monitor ----
    status("tavrin_monitor_new", "unknown flag before the null out", [] { return tavrin_monitor_new(0x80000000u, nullptr, nullptr); }, kInvalid, "invalid monitor flags"),
    status("tavrin_monitor_new", "null out", [] { return tavrin_monitor_new(TAVRIN_MONITOR_ENUMERATE, "SIM0001", nullptr); }, kInvalid, kNullPointer),
    status("tavrin_monitor_recv", "null monitor", [] { TavrinMonitorRecord r; return tavrin_monitor_recv(nullptr, &r); }, kInvalid, kNullPointer),
    plain("tavrin_monitor_try_recv", "null monitor", [] { TavrinMonitorRecord r; return !tavrin_monitor_try_recv(nullptr, &r); }),
    plain("tavrin_monitor_recv_timeout", "null monitor, huge timeout", [] { TavrinMonitorRecord r; return !tavrin_monitor_recv_timeout(nullptr, UINT64_MAX, &r); }),
    plain("tavrin_monitor_fd", "null gives -1", [] { return tavrin_monitor_fd(nullptr) == -1; }),
    plain("tavrin_monitor_free", "null is ignored", [] { tavrin_monitor_free(nullptr); return true; }),

    // ---- status names ----
    plain("tavrin_status_name", "TAVRIN_OK", [] { return std::strcmp(tavrin_status_name(TAVRIN_OK), "TAVRIN_OK") == 0; }),
    plain("tavrin_status_name", "the unused 11", [] { return std::strcmp(tavrin_status_name(static_cast<TavrinStatus>(11)), "TAVRIN_ERR_UNKNOWN") == 0; }),

    // ---- transforms ----
    status("tavrin_device_transform", "null handle", [] { transform = TavrinTransform{}; return tavrin_device_transform(nullptr, &transform); }, kInvalid, kNullPointer),
    status("tavrin_device_transform", "null record", [d] { return tavrin_device_transform(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_transform", "op 255", [d, bad_transform] { transform = bad_transform(); return tavrin_device_transform(d, &transform); }, kInvalid, "invalid transform op, source or dest"),
    status("tavrin_device_transform", "source target 9", [d, bad_target, axis_x] { transform = TavrinTransform{0, 0, bad_target, axis_x}; return tavrin_device_transform(d, &transform); }, kInvalid, "invalid transform op, source or dest"),
    status("tavrin_device_untransform", "null handle", [] { transform = TavrinTransform{}; return tavrin_device_untransform(nullptr, &transform); }, kInvalid, kNullPointer),
    status("tavrin_device_untransform", "null record", [d] { return tavrin_device_untransform(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_untransform", "op 255", [d, bad_transform] { transform = bad_transform(); return tavrin_device_untransform(d, &transform); }, kInvalid, "invalid transform op, source or dest"),
    status("tavrin_device_transform_remap", "target 9 before the null handle", [bad_target, axis_x] { return tavrin_device_transform_remap(nullptr, bad_target, axis_x); }, kInvalid, "invalid transform source or dest"),
    status("tavrin_device_transform_remap", "null handle", [axis_x] { return tavrin_device_transform_remap(nullptr, axis_x, axis_x); }, kInvalid, kNullDevice),
    status("tavrin_device_transform_remap", "dest with class 7", [d, axis_x, bad_class] { return tavrin_device_transform_remap(d, axis_x, tavrin_lock_target_usage(bad_class)); }, kInvalid, "invalid transform source or dest"),
    status("tavrin_device_transform_swap", "axis 4 before the null handle", [] { return tavrin_device_transform_swap(nullptr, 4, 0); }, kInvalid, "invalid axis"),
    status("tavrin_device_transform_swap", "null handle", [] { return tavrin_device_transform_swap(nullptr, 0, 1); }, kInvalid, kNullDevice),
    status("tavrin_device_transform_swap", "axis 255", [d] { return tavrin_device_transform_swap(d, 0, 255); }, kInvalid, "invalid axis"),
    status("tavrin_device_clear_transforms", "null handle", [] { return tavrin_device_clear_transforms(nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_query_transforms", "null handle", [] { return tavrin_device_query_transforms(nullptr, &transforms); }, kInvalid, kNullPointer),
    status("tavrin_device_query_transforms", "null out", [d] { return tavrin_device_query_transforms(d, nullptr); }, kInvalid, kNullPointer),

    // ---- rewrite rules ----
    status("tavrin_device_set_rewrite", "null handle", [] { rule = TavrinRewriteRule{}; return tavrin_device_set_rewrite(nullptr, &rule); }, kInvalid, kNullPointer),
    status("tavrin_device_set_rewrite", "null rule", [d] { return tavrin_device_set_rewrite(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_set_rewrite", "class 3", [d, bad_rule] { rule = bad_rule(); return tavrin_device_set_rewrite(d, &rule); }, kInvalid, "invalid rewrite class, action or direction"),
    status("tavrin_device_set_rewrite", "direction 9", [d] { rule = TavrinRewriteRule{}; rule.rewrite_class = TAVRIN_REWRITE_HID_IN; rule.direction = 9; return tavrin_device_set_rewrite(d, &rule); }, kInvalid, "invalid rewrite class, action or direction"),
    status("tavrin_device_set_rewrite", "action 255", [d] { rule = TavrinRewriteRule{}; rule.rewrite_class = TAVRIN_REWRITE_HID_IN; rule.action = 255; return tavrin_device_set_rewrite(d, &rule); }, kInvalid, "invalid rewrite class, action or direction"),
    status("tavrin_device_remove_rewrite", "null handle", [] { rule = TavrinRewriteRule{}; return tavrin_device_remove_rewrite(nullptr, &rule); }, kInvalid, kNullPointer),
    status("tavrin_device_remove_rewrite", "null rule", [d] { return tavrin_device_remove_rewrite(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_remove_rewrite", "class 3", [d, bad_rule] { rule = bad_rule(); return tavrin_device_remove_rewrite(d, &rule); }, kInvalid, "invalid rewrite class, action or direction"),
    status("tavrin_device_clear_rewrite", "null handle", [] { return tavrin_device_clear_rewrite(nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_query_rewrite", "null handle", [] { return tavrin_device_query_rewrite(nullptr, &rewrite_table); }, kInvalid, kNullPointer),
    status("tavrin_device_query_rewrite", "null out", [d] { return tavrin_device_query_rewrite(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_query_rewrite_entry", "null handle", [] { return tavrin_device_query_rewrite_entry(nullptr, 0, &rule); }, kInvalid, kNullPointer),
    status("tavrin_device_query_rewrite_entry", "null out, index 255", [d] { return tavrin_device_query_rewrite_entry(d, 255, nullptr); }, kInvalid, kNullPointer),

    // ---- patches ----
    status("tavrin_device_set_patch", "null handle", [] { patch = TavrinPatch{}; return tavrin_device_set_patch(nullptr, &patch); }, kInvalid, kNullPointer),
    status("tavrin_device_set_patch", "null patch", [d] { return tavrin_device_set_patch(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_set_patch", "section 255", [d, bad_patch] { patch = bad_patch(); return tavrin_device_set_patch(d, &patch); }, kInvalid, "invalid patch section"),
    status("tavrin_device_apply_patch", "null handle", [] { return tavrin_device_apply_patch(nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_clear_patch", "null handle", [] { return tavrin_device_clear_patch(nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_query_patches", "null handle", [] { return tavrin_device_query_patches(nullptr, &patch_set); }, kInvalid, kNullPointer),
    status("tavrin_device_query_patches", "null out", [d] { return tavrin_device_query_patches(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_query_patch_entry", "null handle", [] { return tavrin_device_query_patch_entry(nullptr, 0, &patch); }, kInvalid, kNullPointer),
    status("tavrin_device_query_patch_entry", "null out, index 255", [d] { return tavrin_device_query_patch_entry(d, 255, nullptr); }, kInvalid, kNullPointer),

    // ---- firmware update ----
    status("tavrin_device_stage_firmware", "target 2 before the null handle", [] { return tavrin_device_stage_firmware(nullptr, 2, buf, 4, nullptr, nullptr); }, kInvalid, "target must be 0 or 1"),
    status("tavrin_device_stage_firmware", "null image", [d] { return tavrin_device_stage_firmware(d, 0, nullptr, 4, nullptr, nullptr); }, kInvalid, "image is empty"),
    status("tavrin_device_stage_firmware", "null image, huge length", [d] { return tavrin_device_stage_firmware(d, 0, nullptr, kHuge, nullptr, nullptr); }, kInvalid, "image is empty"),
    status("tavrin_device_stage_firmware", "zero length", [d] { return tavrin_device_stage_firmware(d, 1, buf, 0, nullptr, nullptr); }, kInvalid, "image is empty"),
    status("tavrin_device_stage_firmware", "null handle", [] { return tavrin_device_stage_firmware(nullptr, 0, buf, 4, nullptr, nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_activate_firmware", "null handle", [] { return tavrin_device_activate_firmware(nullptr); }, kInvalid, kNullDevice),
    status("tavrin_device_abort_update", "target 255 before the null handle", [] { return tavrin_device_abort_update(nullptr, 255); }, kInvalid, "target must be 0 or 1"),
    status("tavrin_device_abort_update", "null handle", [] { return tavrin_device_abort_update(nullptr, 0); }, kInvalid, kNullDevice),
    status("tavrin_device_firmware_info", "null handle", [] { return tavrin_device_firmware_info(nullptr, &firmware); }, kInvalid, kNullPointer),
    status("tavrin_device_firmware_info", "null out", [d] { return tavrin_device_firmware_info(d, nullptr); }, kInvalid, kNullPointer),

    // ---- catch filters: pure constructors copy what they are given ----
    plain("tavrin_catch_filter_everything", "every class, every id", [] { filter = tavrin_catch_filter_everything(); return filter.catch_class == TAVRIN_CATCH_EVERY_CLASS && filter.id == 0xFFFF; }),
    plain("tavrin_catch_filter_all_input", "null is ignored", [] { tavrin_catch_filter_all_input(nullptr); return true; }),
    plain("tavrin_catch_filter_traffic", "class 200 kept", [] { filter = tavrin_catch_filter_traffic(200, 7); return filter.catch_class == 200 && filter.id == 7; }),
    plain("tavrin_catch_filter_traffic_class", "class 200 kept", [] { filter = tavrin_catch_filter_traffic_class(200); return filter.catch_class == 200 && filter.id == 0xFFFF; }),
    plain("tavrin_catch_filter_watch", "class 7 gives the refused record", [bad_class] { filter = tavrin_catch_filter_watch(bad_class); return filter.catch_class == TAVRIN_CATCH_EVERY_CLASS && filter.id == 0; }),
    plain("tavrin_catch_filter_watch_class", "class 7 gives the refused record", [] { filter = tavrin_catch_filter_watch_class(7); return filter.catch_class == TAVRIN_CATCH_EVERY_CLASS && filter.id == 0; }),
    plain("tavrin_catch_filter_watch_axis", "axis 4 gives the refused record", [] { filter = tavrin_catch_filter_watch_axis(4); return filter.catch_class == TAVRIN_CATCH_EVERY_CLASS && filter.id == 0; }),
    plain("tavrin_catch_filter_watch_axes", "every axis", [] { filter = tavrin_catch_filter_watch_axes(); return filter.catch_class == TAVRIN_CATCH_AXIS && filter.id == 0xFFFF; }),
    plain("tavrin_catch_filter_with_direction", "direction 9 kept", [] { return tavrin_catch_filter_with_direction(TavrinCatchFilter{}, 9).direction == 9; }),
    plain("tavrin_catch_filter_with_capture", "capture 255 kept", [] { return tavrin_catch_filter_with_capture(TavrinCatchFilter{}, 255).capture == 255; }),
    plain("tavrin_catch_filter_on_press", "class 200 kept", [] { filter = tavrin_catch_filter_on_press(tavrin_catch_filter_traffic_class(200)); return filter.catch_class == 200 && filter.direction == TAVRIN_DIRECTION_IN; }),
    plain("tavrin_catch_filter_inbound", "class 200 kept", [] { filter = tavrin_catch_filter_inbound(tavrin_catch_filter_traffic_class(200)); return filter.catch_class == 200 && filter.direction == TAVRIN_DIRECTION_IN; }),
    plain("tavrin_catch_filter_on_release", "class 200 kept", [] { filter = tavrin_catch_filter_on_release(tavrin_catch_filter_traffic_class(200)); return filter.catch_class == 200 && filter.direction == TAVRIN_DIRECTION_OUT; }),
    plain("tavrin_catch_filter_outbound", "class 200 kept", [] { filter = tavrin_catch_filter_outbound(tavrin_catch_filter_traffic_class(200)); return filter.catch_class == 200 && filter.direction == TAVRIN_DIRECTION_OUT; }),
    plain("tavrin_catch_filter_same_address", "capture is no part of the address", [] { return tavrin_catch_filter_same_address(TavrinCatchFilter{}, tavrin_catch_filter_with_capture(TavrinCatchFilter{}, 255)); }),
    plain("tavrin_catch_class_is_input", "class 255", [] { return !tavrin_catch_class_is_input(255); }),
    plain("tavrin_catch_class_is_traffic", "class 12", [] { return !tavrin_catch_class_is_traffic(12); }),

    // ---- catch subscriptions and event streams ----
    status("tavrin_device_query_catch", "null handle", [] { return tavrin_device_query_catch(nullptr, &catch_state); }, kInvalid, kNullPointer),
    status("tavrin_device_query_catch", "null out", [d] { return tavrin_device_query_catch(d, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_catch_events", "null handle", [good_filter] { filter = good_filter; return tavrin_device_catch_events(nullptr, &filter, 1, &out_events); }, kInvalid, kNullPointer),
    status("tavrin_device_catch_events", "null filters, huge count", [d] { return tavrin_device_catch_events(d, nullptr, kHuge, &out_events); }, kInvalid, kNullPointer),
    // The first filter is refused, so nothing past it is read; the count
    // alone must not make the library allocate.
    status("tavrin_device_catch_events", "refused filter, huge count", [d, refused_filter] { filter = refused_filter; return tavrin_device_catch_events(d, &filter, kHuge, &out_events); }, kInvalid, "catch filter names no known class or direction"),
    status("tavrin_device_catch_events", "refused filter, 2^40 count", [d, refused_filter] { filter = refused_filter; return tavrin_device_catch_events(d, &filter, kTera, &out_events); }, kInvalid, "catch filter names no known class or direction"),
    status("tavrin_device_catch_events", "null out", [d, good_filter] { filter = good_filter; return tavrin_device_catch_events(d, &filter, 1, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_catch_events", "zero filters", [d, good_filter] { filter = good_filter; return tavrin_device_catch_events(d, &filter, 0, &out_events); }, kInvalid, "empty filter list"),
    status("tavrin_device_catch_events", "refused filter", [d, refused_filter] { filter = refused_filter; return tavrin_device_catch_events(d, &filter, 1, &out_events); }, kInvalid, "catch filter names no known class or direction"),
    status("tavrin_device_catch_events", "direction 9", [d, good_filter] { filter = tavrin_catch_filter_with_direction(good_filter, 9); return tavrin_device_catch_events(d, &filter, 1, &out_events); }, kInvalid, "catch filter names no known class or direction"),
    status("tavrin_event_stream_recv", "null stream", [] { return tavrin_event_stream_recv(nullptr, &catch_event); }, kInvalid, kNullPointer),
    plain("tavrin_event_stream_try_recv", "null stream", [] { return !tavrin_event_stream_try_recv(nullptr, &catch_event); }),
    plain("tavrin_event_stream_recv_timeout", "null stream, huge timeout", [] { return !tavrin_event_stream_recv_timeout(nullptr, UINT64_MAX, &catch_event); }),
    plain("tavrin_event_stream_is_connected", "null stream", [] { return !tavrin_event_stream_is_connected(nullptr); }),
    plain("tavrin_event_stream_dropped", "null stream", [] { return tavrin_event_stream_dropped(nullptr) == 0; }),
    plain("tavrin_event_stream_clone", "null gives null", [] { return tavrin_event_stream_clone(nullptr) == nullptr; }),
    plain("tavrin_event_stream_free", "null is ignored", [] { tavrin_event_stream_free(nullptr); return true; }),
    plain("tavrin_event_stream_fd", "null gives -1", [] { return tavrin_event_stream_fd(nullptr) == -1; }),
    plain("tavrin_log_stream_fd", "null gives -1", [] { return tavrin_log_stream_fd(nullptr) == -1; }),

    // ---- traffic-event accessors: false, 0 or NULL for NULL ----
    plain("tavrin_traffic_event_data", "null event zeroes the length", [] { len = 99; return tavrin_traffic_event_data(nullptr, &len) == nullptr && len == 0; }),
    plain("tavrin_traffic_event_data", "null event, null length", [] { return tavrin_traffic_event_data(nullptr, nullptr) == nullptr; }),
    plain("tavrin_traffic_event_data", "captured length past the record is cut to it", [] { traffic = TavrinTrafficEvent{}; traffic.catch_class = TAVRIN_CATCH_HID_IN; traffic.captured_len = 65535; return tavrin_traffic_event_data(&traffic, &len) == traffic.data && len == sizeof traffic.data; }),
    plain("tavrin_traffic_event_setup", "null event", [] { return tavrin_traffic_event_setup(nullptr) == nullptr; }),
    plain("tavrin_traffic_event_setup", "control event shorter than a setup packet", [] { traffic = TavrinTrafficEvent{}; traffic.catch_class = TAVRIN_CATCH_CONTROL; traffic.captured_len = 7; return tavrin_traffic_event_setup(&traffic) == nullptr; }),
    plain("tavrin_traffic_event_truncated", "null event", [] { return !tavrin_traffic_event_truncated(nullptr); }),
    plain("tavrin_traffic_event_rule_acted", "null event", [] { return !tavrin_traffic_event_rule_acted(nullptr); }),
    plain("tavrin_traffic_event_bulk_end_of_transfer", "null event", [] { return !tavrin_traffic_event_bulk_end_of_transfer(nullptr); }),
    plain("tavrin_traffic_event_bulk_zlp", "null event", [] { return !tavrin_traffic_event_bulk_zlp(nullptr); }),
    plain("tavrin_traffic_event_control_status", "null event leaves out alone", [] { out_byte = 7; return !tavrin_traffic_event_control_status(nullptr, &out_byte) && out_byte == 7; }),
    plain("tavrin_traffic_event_control_status", "null out", [] { traffic = TavrinTrafficEvent{}; traffic.catch_class = TAVRIN_CATCH_CONTROL; return tavrin_traffic_event_control_status(&traffic, nullptr); }),
    plain("tavrin_traffic_event_transfer_status", "null event leaves out alone", [] { out_byte = 7; return !tavrin_traffic_event_transfer_status(nullptr, &out_byte) && out_byte == 7; }),
    plain("tavrin_traffic_event_bus_event", "null event", [] { return !tavrin_traffic_event_bus_event(nullptr, buf); }),
    plain("tavrin_traffic_event_bus_event", "bus kind 255", [] { traffic = TavrinTrafficEvent{}; traffic.catch_class = TAVRIN_CATCH_BUS; traffic.flags = 255; return !tavrin_traffic_event_bus_event(&traffic, buf); }),
    plain("tavrin_usage_event_is_held", "null event", [button] { return !tavrin_usage_event_is_held(nullptr, button); }),
    plain("tavrin_usage_event_is_held", "count past the record is cut to it", [button] { usage_event = TavrinUsageEvent{}; usage_event.count = 65535; return !tavrin_usage_event_is_held(&usage_event, button); }),

    // ---- input streams ----
    status("tavrin_device_input_events", "null handle", [good_filter] { filter = good_filter; return tavrin_device_input_events(nullptr, &filter, 1, &out_inputs); }, kInvalid, kNullPointer),
    status("tavrin_device_input_events", "null filters, huge count", [d] { return tavrin_device_input_events(d, nullptr, kHuge, &out_inputs); }, kInvalid, kNullPointer),
    status("tavrin_device_input_events", "refused filter, huge count", [d, refused_filter] { filter = refused_filter; return tavrin_device_input_events(d, &filter, kHuge, &out_inputs); }, kInvalid, "catch filter names no known class or direction"),
    status("tavrin_device_input_events", "null out", [d, good_filter] { filter = good_filter; return tavrin_device_input_events(d, &filter, 1, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_device_input_events", "zero filters", [d, good_filter] { filter = good_filter; return tavrin_device_input_events(d, &filter, 0, &out_inputs); }, kInvalid, "empty filter list"),
    status("tavrin_device_input_events", "refused filter", [d, refused_filter] { filter = refused_filter; return tavrin_device_input_events(d, &filter, 1, &out_inputs); }, kInvalid, "catch filter names no known class or direction"),
    status("tavrin_input_stream_recv", "null stream", [] { return tavrin_input_stream_recv(nullptr, &input_event); }, kInvalid, kNullPointer),
    plain("tavrin_input_stream_try_recv", "null stream", [] { return !tavrin_input_stream_try_recv(nullptr, &input_event); }),
    plain("tavrin_input_stream_recv_timeout", "null stream, huge timeout", [] { return !tavrin_input_stream_recv_timeout(nullptr, UINT64_MAX, &input_event); }),
    plain("tavrin_input_stream_is_connected", "null stream", [] { return !tavrin_input_stream_is_connected(nullptr); }),
    plain("tavrin_input_stream_dropped", "null stream", [] { return tavrin_input_stream_dropped(nullptr) == 0; }),
    plain("tavrin_input_stream_held", "null stream, huge capacity", [] { return tavrin_input_stream_held(nullptr, 0, held, kHuge) == 0; }),
    plain("tavrin_input_stream_free", "null is ignored", [] { tavrin_input_stream_free(nullptr); return true; }),
    plain("tavrin_input_stream_fd", "null gives -1", [] { return tavrin_input_stream_fd(nullptr) == -1; }),

    // ---- timelines ----
    plain("tavrin_timeline_new", "gives a timeline", [] { TavrinTimeline* t = tavrin_timeline_new(); const bool made = t != nullptr; tavrin_timeline_free(t); return made; }),
    plain("tavrin_timeline_free", "null is ignored", [] { tavrin_timeline_free(nullptr); return true; }),
    plain("tavrin_timeline_observe", "null timeline", [] { return !tavrin_timeline_observe(nullptr, &catch_event, 0, &point); }),
    plain("tavrin_timeline_observe", "null event", [tl] { return !tavrin_timeline_observe(tl, nullptr, 0, &point); }),
    plain("tavrin_timeline_observe", "null out", [tl] { catch_event = TavrinCatchEvent{}; return !tavrin_timeline_observe(tl, &catch_event, 0, nullptr); }),
    plain_failing("tavrin_timeline_observe", "domain 2", [tl] { catch_event = TavrinCatchEvent{}; catch_event.domain = 2; return !tavrin_timeline_observe(tl, &catch_event, 0, &point); }, "event names no known clock domain"),
    plain_failing("tavrin_timeline_observe", "now_ns past the clock", [tl] { catch_event = TavrinCatchEvent{}; return !tavrin_timeline_observe(tl, &catch_event, UINT64_MAX, &point); }, "now_ns is too large to be a monotonic reading"),
    plain("tavrin_timeline_observe_input", "null timeline", [] { return !tavrin_timeline_observe_input(nullptr, &input_event, 0, &point); }),
    plain("tavrin_timeline_observe_input", "null out", [tl] { input_event = TavrinInputEvent{}; return !tavrin_timeline_observe_input(tl, &input_event, 0, nullptr); }),
    plain_failing("tavrin_timeline_observe_input", "domain 255", [tl] { input_event = TavrinInputEvent{}; input_event.domain = 255; return !tavrin_timeline_observe_input(tl, &input_event, 0, &point); }, "event names no known clock domain"),
    plain("tavrin_timeline_reset", "null is ignored", [] { tavrin_timeline_reset(nullptr, 0); return true; }),
    plain("tavrin_timeline_reset", "domain 2 is ignored", [tl] { tavrin_timeline_reset(tl, 2); return true; }),
    plain("tavrin_timeline_samples", "null timeline", [] { return tavrin_timeline_samples(nullptr, 0) == 0; }),
    plain("tavrin_timeline_samples", "domain 255", [tl] { return tavrin_timeline_samples(tl, 255) == 0; }),

    // ---- clip frames ----
    plain("tavrin_clip_frame_new", "gives a frame", [] { TavrinClipFrame* f = tavrin_clip_frame_new(); const bool made = f != nullptr; tavrin_clip_frame_free(f); return made; }),
    plain("tavrin_clip_frame_free", "null is ignored", [] { tavrin_clip_frame_free(nullptr); return true; }),
    plain("tavrin_clip_frame_byte_len", "null gives 0", [] { return tavrin_clip_frame_byte_len(nullptr) == 0; }),
    status("tavrin_clip_frame_clear", "null frame", [] { return tavrin_clip_frame_clear(nullptr); }, kInvalid, "null clip frame"),
    status("tavrin_clip_frame_edge", "action 3 before the null frame", [button] { return tavrin_clip_frame_edge(nullptr, button, 3); }, kInvalid, "invalid clip edge action"),
    status("tavrin_clip_frame_edge", "class 7 before the null frame", [bad_class] { return tavrin_clip_frame_edge(nullptr, bad_class, 1); }, kInvalid, "invalid clip usage"),
    status("tavrin_clip_frame_edge", "null frame", [button] { return tavrin_clip_frame_edge(nullptr, button, 1); }, kInvalid, "null clip frame"),
    status("tavrin_clip_frame_press", "button 300 before the null frame", [bad_button] { return tavrin_clip_frame_press(nullptr, bad_button); }, kInvalid, "invalid clip usage"),
    status("tavrin_clip_frame_press", "null frame", [button] { return tavrin_clip_frame_press(nullptr, button); }, kInvalid, "null clip frame"),
    status("tavrin_clip_frame_release", "null frame", [button] { return tavrin_clip_frame_release(nullptr, button); }, kInvalid, "null clip frame"),
    status("tavrin_clip_frame_force_release", "class 7 before the null frame", [bad_class] { return tavrin_clip_frame_force_release(nullptr, bad_class); }, kInvalid, "invalid clip usage"),
    status("tavrin_clip_frame_move", "null frame", [] { return tavrin_clip_frame_move(nullptr, INT16_MIN, INT16_MAX); }, kInvalid, "null clip frame"),
    status("tavrin_clip_frame_wheel", "null frame", [] { return tavrin_clip_frame_wheel(nullptr, 1); }, kInvalid, "null clip frame"),
    status("tavrin_clip_frame_pan", "null frame", [] { return tavrin_clip_frame_pan(nullptr, 1); }, kInvalid, "null clip frame"),
    status("tavrin_clip_frame_raw", "direction 9 before the null frame", [] { return tavrin_clip_frame_raw(nullptr, 1, 9, buf, 4); }, kInvalid, "invalid direction"),
    status("tavrin_clip_frame_raw", "null bytes, huge length", [] { return tavrin_clip_frame_raw(nullptr, 1, TAVRIN_DIRECTION_IN, nullptr, kHuge); }, kInvalid, "null bytes with len > 0"),
    status("tavrin_clip_frame_raw", "null frame", [] { return tavrin_clip_frame_raw(nullptr, 1, TAVRIN_DIRECTION_IN, buf, 4); }, kInvalid, "null clip frame"),
    status("tavrin_clip_frame_transfer", "null data, huge length", [setup] { return tavrin_clip_frame_transfer(nullptr, 1, setup, nullptr, kHuge); }, kInvalid, "null out_data with out_len > 0"),
    status("tavrin_clip_frame_raw", "huge length on a live frame", [f] { return tavrin_clip_frame_raw(f, 1, TAVRIN_DIRECTION_IN, buf, kHuge); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_clip_frame_raw", "2^40 bytes on a live frame", [f] { return tavrin_clip_frame_raw(f, 1, TAVRIN_DIRECTION_IN, buf, kTera); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_clip_frame_raw", "past a 16-bit length on a live frame", [f] { return tavrin_clip_frame_raw(f, 1, TAVRIN_DIRECTION_IN, big.data(), kPast16Bits); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    // Within the length field: taken, and checked against the frame limits
    // only when an append encodes it.
    status("tavrin_clip_frame_raw", "a full 16-bit length on a live frame", [f] { return tavrin_clip_frame_raw(f, 1, TAVRIN_DIRECTION_IN, big.data(), kPast16Bits - 1); }, TAVRIN_OK, ""),
    status("tavrin_clip_builder_transfer", "past a 16-bit wLength on a live builder", [b, setup] { return tavrin_clip_builder_transfer(b, 1, setup, big.data(), kPast16Bits); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_clip_frame_transfer", "huge length on a live frame", [f, setup] { return tavrin_clip_frame_transfer(f, 1, setup, buf, kHuge); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_clip_frame_transfer", "2^40 bytes on a live frame", [f, setup] { return tavrin_clip_frame_transfer(f, 1, setup, buf, kTera); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_clip_frame_transfer", "null frame", [setup] { return tavrin_clip_frame_transfer(nullptr, 1, setup, nullptr, 0); }, kInvalid, "null clip frame"),

    // ---- clip builders ----
    plain("tavrin_clip_builder_new", "gives a builder", [] { TavrinClipBuilder* b = tavrin_clip_builder_new(); const bool made = b != nullptr; tavrin_clip_builder_free(b); return made; }),
    plain("tavrin_clip_builder_free", "null is ignored", [] { tavrin_clip_builder_free(nullptr); return true; }),
    plain("tavrin_clip_builder_byte_len", "null gives 0", [] { return tavrin_clip_builder_byte_len(nullptr) == 0; }),
    status("tavrin_clip_builder_clear", "null builder", [] { return tavrin_clip_builder_clear(nullptr); }, kInvalid, "null clip builder"),
    status("tavrin_clip_builder_frame", "null builder", [] { TavrinClipFrame* f = tavrin_clip_frame_new(); const TavrinStatus st = tavrin_clip_builder_frame(nullptr, f); tavrin_clip_frame_free(f); return st; }, kInvalid, kNullPointer),
    status("tavrin_clip_builder_frame", "null frame", [] { TavrinClipBuilder* b = tavrin_clip_builder_new(); const TavrinStatus st = tavrin_clip_builder_frame(b, nullptr); tavrin_clip_builder_free(b); return st; }, kInvalid, kNullPointer),
    status("tavrin_clip_builder_gap", "null builder", [] { return tavrin_clip_builder_gap(nullptr, UINT16_MAX); }, kInvalid, "null clip builder"),
    status("tavrin_clip_builder_move", "null builder", [] { return tavrin_clip_builder_move(nullptr, INT16_MIN, INT16_MAX); }, kInvalid, "null clip builder"),
    status("tavrin_clip_builder_wheel", "null builder", [] { return tavrin_clip_builder_wheel(nullptr, 1); }, kInvalid, "null clip builder"),
    status("tavrin_clip_builder_pan", "null builder", [] { return tavrin_clip_builder_pan(nullptr, 1); }, kInvalid, "null clip builder"),
    status("tavrin_clip_builder_edge", "action 255 before the null builder", [button] { return tavrin_clip_builder_edge(nullptr, button, 255); }, kInvalid, "invalid clip edge action"),
    status("tavrin_clip_builder_edge", "null builder before the usage", [bad_class] { return tavrin_clip_builder_edge(nullptr, bad_class, 1); }, kInvalid, "null clip builder"),
    status("tavrin_clip_builder_edge", "class 7", [bad_class] { TavrinClipBuilder* b = tavrin_clip_builder_new(); const TavrinStatus st = tavrin_clip_builder_edge(b, bad_class, 1); tavrin_clip_builder_free(b); return st; }, kInvalid, "invalid clip usage"),
    status("tavrin_clip_builder_press", "null builder", [button] { return tavrin_clip_builder_press(nullptr, button); }, kInvalid, "null clip builder"),
    status("tavrin_clip_builder_press", "button 300", [bad_button] { TavrinClipBuilder* b = tavrin_clip_builder_new(); const TavrinStatus st = tavrin_clip_builder_press(b, bad_button); tavrin_clip_builder_free(b); return st; }, kInvalid, "invalid clip usage"),
    status("tavrin_clip_builder_release", "null builder", [button] { return tavrin_clip_builder_release(nullptr, button); }, kInvalid, "null clip builder"),
    status("tavrin_clip_builder_force_release", "null builder", [button] { return tavrin_clip_builder_force_release(nullptr, button); }, kInvalid, "null clip builder"),
    status("tavrin_clip_builder_raw", "direction 9 before the null builder", [] { return tavrin_clip_builder_raw(nullptr, 1, 9, buf, 4); }, kInvalid, "invalid direction"),
    status("tavrin_clip_builder_raw", "null bytes, huge length", [] { return tavrin_clip_builder_raw(nullptr, 1, TAVRIN_DIRECTION_IN, nullptr, kHuge); }, kInvalid, "null bytes with len > 0"),
    status("tavrin_clip_builder_raw", "null builder", [] { return tavrin_clip_builder_raw(nullptr, 1, TAVRIN_DIRECTION_IN, buf, 4); }, kInvalid, "null clip builder"),
    status("tavrin_clip_builder_transfer", "null data, huge length", [setup] { return tavrin_clip_builder_transfer(nullptr, 1, setup, nullptr, kHuge); }, kInvalid, "null out_data with out_len > 0"),
    status("tavrin_clip_builder_raw", "huge length on a live builder", [b] { return tavrin_clip_builder_raw(b, 1, TAVRIN_DIRECTION_IN, buf, kHuge); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_clip_builder_raw", "2^40 bytes on a live builder", [b] { return tavrin_clip_builder_raw(b, 1, TAVRIN_DIRECTION_IN, buf, kTera); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_clip_builder_transfer", "huge length on a live builder", [b, setup] { return tavrin_clip_builder_transfer(b, 1, setup, buf, kHuge); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_clip_builder_transfer", "2^40 bytes on a live builder", [b, setup] { return tavrin_clip_builder_transfer(b, 1, setup, buf, kTera); }, TAVRIN_ERR_PAYLOAD_TOO_LONG, kTooLong),
    status("tavrin_clip_builder_transfer", "null builder", [setup] { return tavrin_clip_builder_transfer(nullptr, 1, setup, nullptr, 0); }, kInvalid, "null clip builder"),

    // ---- clips ----
    status("tavrin_device_clip", "null handle", [] { return tavrin_device_clip(nullptr, &out_clip); }, kInvalid, kNullPointer),
    status("tavrin_device_clip", "null out", [d] { return tavrin_device_clip(d, nullptr); }, kInvalid, kNullPointer),
    plain("tavrin_clip_free", "null is ignored", [] { tavrin_clip_free(nullptr); return true; }),
    status("tavrin_clip_append", "null clip", [] { TavrinClipBuilder* b = tavrin_clip_builder_new(); const TavrinStatus st = tavrin_clip_append(nullptr, b); tavrin_clip_builder_free(b); return st; }, kInvalid, kNullPointer),
    status("tavrin_clip_append", "null builder", [c] { return tavrin_clip_append(c, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_clip_start", "null clip", [] { return tavrin_clip_start(nullptr); }, kInvalid, "null clip handle"),
    status("tavrin_clip_stop", "null clip", [] { return tavrin_clip_stop(nullptr); }, kInvalid, "null clip handle"),
    status("tavrin_clip_pause", "null clip", [] { return tavrin_clip_pause(nullptr); }, kInvalid, "null clip handle"),
    status("tavrin_clip_resume", "null clip", [] { return tavrin_clip_resume(nullptr); }, kInvalid, "null clip handle"),
    status("tavrin_clip_restart", "null clip", [] { return tavrin_clip_restart(nullptr); }, kInvalid, "null clip handle"),
    status("tavrin_clip_toggle", "null clip", [] { return tavrin_clip_toggle(nullptr); }, kInvalid, "null clip handle"),
    status("tavrin_clip_finalize", "null clip", [] { return tavrin_clip_finalize(nullptr); }, kInvalid, "null clip handle"),
    status("tavrin_clip_clear", "null clip", [] { return tavrin_clip_clear(nullptr); }, kInvalid, "null clip handle"),
    status("tavrin_clip_set_loop", "null clip", [] { return tavrin_clip_set_loop(nullptr, true); }, kInvalid, "null clip handle"),
    status("tavrin_clip_set_retain", "null clip", [] { return tavrin_clip_set_retain(nullptr, true); }, kInvalid, "null clip handle"),
    status("tavrin_clip_set_ride", "null clip", [] { return tavrin_clip_set_ride(nullptr, true); }, kInvalid, "null clip handle"),
    status("tavrin_clip_set_loop", "byte 255 on a live clip", [c] { return tavrin_clip_set_loop(c, 255); }, TAVRIN_OK, ""),
    status("tavrin_device_set_render", "flag byte 2 on a live device", [d] { return tavrin_device_set_render(d, 1, 2); }, TAVRIN_OK, ""),
    status("tavrin_clip_set_autolock", "null clip", [] { return tavrin_clip_set_autolock(nullptr, nullptr, 0); }, kInvalid, "null clip handle"),
    status("tavrin_clip_set_autolock", "group 5", [c] { buf[0] = 0; buf[1] = 5; return tavrin_clip_set_autolock(c, buf, 2); }, kInvalid, "invalid blanket group"),
    plain("tavrin_clip_lost", "null clip", [] { return !tavrin_clip_lost(nullptr); }),
    status("tavrin_clip_query_status", "null clip", [] { return tavrin_clip_query_status(nullptr, &clip_status); }, kInvalid, kNullPointer),
    status("tavrin_clip_query_status", "null out", [c] { return tavrin_clip_query_status(c, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_clip_query_config", "null clip", [] { return tavrin_clip_query_config(nullptr, &clip_settings); }, kInvalid, kNullPointer),
    status("tavrin_clip_query_config", "null out", [c] { return tavrin_clip_query_config(c, nullptr); }, kInvalid, kNullPointer),
    plain("tavrin_clip_status_is_held", "null status", [button] { return !tavrin_clip_status_is_held(nullptr, button); }),
    plain("tavrin_clip_status_is_held", "count past the record is cut to it", [button] { clip_status = TavrinClipStatus{}; clip_status.held_count = 255; return !tavrin_clip_status_is_held(&clip_status, button); }),
    status("tavrin_clip_bind", "class 7 before the null clip", [trigger, bad_class] { TavrinClipTrigger t = trigger; t.usage = bad_class; return tavrin_clip_bind(nullptr, t); }, kInvalid, "invalid clip trigger"),
    status("tavrin_clip_bind", "edge 3", [c, trigger] { TavrinClipTrigger t = trigger; t.edge = 3; return tavrin_clip_bind(c, t); }, kInvalid, "invalid clip trigger"),
    status("tavrin_clip_bind", "action 255", [c, trigger] { TavrinClipTrigger t = trigger; t.action = 255; return tavrin_clip_bind(c, t); }, kInvalid, "invalid clip trigger"),
    status("tavrin_clip_bind", "null clip", [trigger] { return tavrin_clip_bind(nullptr, trigger); }, kInvalid, "null clip handle"),
    status("tavrin_clip_unbind", "edge 3 before the null clip", [button] { return tavrin_clip_unbind(nullptr, button, 3); }, kInvalid, "invalid clip trigger usage or edge"),
    status("tavrin_clip_unbind", "button 300", [c, bad_button] { return tavrin_clip_unbind(c, bad_button, 0); }, kInvalid, "invalid clip trigger usage or edge"),
    status("tavrin_clip_unbind", "null clip", [button] { return tavrin_clip_unbind(nullptr, button, 0); }, kInvalid, "null clip handle"),
    status("tavrin_clip_bind_packet", "null clip", [] { packet_trigger = TavrinClipPacketTrigger{}; return tavrin_clip_bind_packet(nullptr, &packet_trigger); }, kInvalid, kNullPointer),
    status("tavrin_clip_bind_packet", "null trigger", [c] { return tavrin_clip_bind_packet(c, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_clip_bind_packet", "input class", [c, bad_packet_trigger] { packet_trigger = bad_packet_trigger(); return tavrin_clip_bind_packet(c, &packet_trigger); }, kInvalid, "invalid clip packet trigger"),
    status("tavrin_clip_bind_packet", "action 255", [c] { packet_trigger = TavrinClipPacketTrigger{}; packet_trigger.catch_class = TAVRIN_CATCH_HID_IN; packet_trigger.action = 255; return tavrin_clip_bind_packet(c, &packet_trigger); }, kInvalid, "invalid clip packet trigger"),
    status("tavrin_clip_unbind_packet", "null clip", [] { packet_trigger = TavrinClipPacketTrigger{}; return tavrin_clip_unbind_packet(nullptr, &packet_trigger); }, kInvalid, kNullPointer),
    status("tavrin_clip_unbind_packet", "null trigger", [c] { return tavrin_clip_unbind_packet(c, nullptr); }, kInvalid, kNullPointer),
    status("tavrin_clip_unbind_packet", "direction 9", [c] { packet_trigger = TavrinClipPacketTrigger{}; packet_trigger.catch_class = TAVRIN_CATCH_HID_IN; packet_trigger.direction = 9; return tavrin_clip_unbind_packet(c, &packet_trigger); }, kInvalid, "invalid clip packet trigger"),
    status("tavrin_clip_clear_triggers", "null clip", [] { return tavrin_clip_clear_triggers(nullptr); }, kInvalid, "null clip handle"),
  };
  // clang-format on
}

// Each row is judged on the value it returns, the calling thread's last error right after the
// call, and (for status rows) the protocol version recorded with that error.
void CBoundarySweep::run(const Row& row) {
  // Adds the export and the boundary to every failure message from this call, since all rows run
  // inside one test.
  SCOPED_TRACE(row.export_name + ": " + row.what);
  // Puts a known message in place before every row. A plain row can then be shown to leave the
  // last error untouched, and a status row's expected message can be seen to replace it, or to
  // clear it on TAVRIN_OK.
  set_sentinel();
  const int got = row.call();
  // Read immediately after the call and before any further library call, so nothing else can
  // overwrite the export's message first.
  const std::string message = last_error();
  if (row.plain) {
    // The plain wrapper returns 1 exactly when the predicate held, so 0 means the returned value
    // or an out-parameter differed from the one the row documents.
    EXPECT_EQ(got, 1) << "returned value is not the documented one";
    // row.message is kSentinel for plain rows and the documented message for plain_failing rows. A
    // mismatch means the export set, cleared or replaced the last error where it should not have.
    EXPECT_EQ(message, row.message) << "a plain export left another last error";
  } else {
    // Status rows expecting TAVRIN_OK also have an empty expected message. A successful status
    // call must therefore clear the sentinel, not leave it behind.
    EXPECT_EQ(got, row.status);
    EXPECT_EQ(message, row.message);
    // Expected to be 0 after every status row: the argument errors, the payload-length errors, the
    // lock-scale errors and the successful calls.
    EXPECT_EQ(tavrin_last_error_proto_ver(), 0);
  }
}

TEST_F(CBoundarySweep, EveryRowGivesItsDocumentedOutcome) {
  // Rows share this fixture and run in table order. A row that changes a live handle, such as
  // queuing motion, setting riding or render, appending to the frame or setting loop on the clip,
  // leaves that change in place for later rows. New rows on live handles must not depend on a
  // prior state.
  for (const Row& row : rows()) run(row);
}

// Builds the table only to collect names. No row's call runs here, though the fixture constructor
// still opens the log stream and clip.
TEST_F(CBoundarySweep, ExportsDeclaredInTheHeaderAllHaveRows) {
  const std::set<std::string> declared = declared_exports();
  // Guards against an unreadable or unparsable header. Without it, an empty set would make the
  // first loop check nothing.
  ASSERT_GT(declared.size(), 50u) << "could not read " << TAVRIN_PUBLIC_HEADER;
  std::set<std::string> covered;
  // Each name is collected once, whatever the number of rows it has.
  for (const Row& row : rows()) covered.insert(row.export_name);
  for (const auto& name : declared) {
    // Every declared export must have at least one row, so an export added to tavrin.h without a
    // row fails here.
    EXPECT_TRUE(covered.count(name)) << name << " is declared in tavrin.h but has no sweep row";
  }
  for (const auto& name : covered) {
    // The reverse check: a row whose name the header does not declare (a misspelling, or an export
    // removed from the header) also fails.
    EXPECT_TRUE(declared.count(name)) << name << " has a sweep row but tavrin.h does not declare it";
  }
}

}  // namespace
}  // namespace tavrin
