// Device: the session with one box.
//
// A Device is a shared handle on one Link: copies share the connection, and
// the last copy to go shuts the link down (its threads are joined and the
// port closed). A Device made by open/find exists only after a successful
// handshake; from_transport gives the bare link without one.
//
// This header is the session core: the class with every operation
// declared, grouped by feature, and no feature's types. Each feature has a
// header of its own that brings the types its operations take and return,
// and a source file that defines them: discovery and opening in
// discover.cc and the handshake in session.cc (device/session.h), the box's
// queries (device/queries.h), injection and motion (device/inject.h),
// locks (device/locks.h), raw reports and transfers (device/raw.h), log
// lines (device/logs.h), settings, commands, reconnect and reapply
// (device/settings.h) and the firmware update (device/update.h). A new
// feature declares its operations in a group here and adds its own header
// and source file.
//
// Concurrency: every member may be called from any thread at once, on one
// Device or on copies of it. Each query has its own correlation entry, so
// queries from several threads interleave freely. Device::caps takes the
// desired-state lock briefly after its reply has arrived.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "device/update.h"
#include "device/event_stream.h"
#include "device/input_stream.h"
#include "link/counters.h"
#include "link/link.h"
#include "transport/transport.h"
#include "types/optional_duration.h"
#include "util/result.h"

namespace tavrin {

// The value types of the operations, declared here and defined in the
// headers of their features: a caller includes the feature header
// (device/queries.h, device/inject.h, device/locks.h, device/raw.h,
// device/logs.h, device/session.h) for the operations it calls.
struct Bearing;
struct BoxInfo;
struct Caps;
struct DeviceInfo;
struct EmitPacing;
struct EmitPaceStatus;
struct Health;
struct ImperfectStatus;
struct Locks;
struct Motion;
struct Rate;
struct RenderStatus;
struct SetupPacket;
struct SpreadStatus;
struct Stats;
struct TransferResult;
struct Usage;
struct Version;
class LogStream;
enum class Action : std::uint8_t;
enum class Blanket : std::uint8_t;
enum class Direction : std::uint8_t;
enum class MotionTiming : std::uint8_t;
enum class PendingMotion : std::uint8_t;

class ClipHandle;

class Device {
 public:
  // ---- discovery and opening (discover.cc) ----

  // Every box port that answers the version query, probed in port scan
  // order; each probe opens the port, asks the version (and, for a box of
  // our protocol, the device info) and closes it again.
  static std::vector<BoxInfo> list();
  // Opens the port, starts the link and runs the handshake; on success
  // records the box identity (USB serial number from a fresh scan, MAC).
  static Result<Device> open(std::string_view path);
  // Opens the first scanned box port; NotFound when there is none.
  static Result<Device> find();
  // Opens the listed box whose MAC or USB serial number matches `id`: any
  // separators, any case for the MAC; any case for the serial number.
  static Result<Device> open_by_id(std::string_view id);
  // Opens the first listed box cloning a mouse / a keyboard. With none, a
  // box of another protocol makes it ProtocolVersion, else NotFound.
  static Result<Device> find_mouse_box();
  static Result<Device> find_keyboard_box();
  // A Device on any transport, without handshake.
  static Device from_transport(TransportPtr transport);
  // Another handle on a session's link (one more share of it).
  static Device from_link(Link link) { return Device(std::move(link)); }

  // ---- handshake and version (session.cc) ----

  // read_version, a protocol check, then the capability and statistics
  // queries whose answers are recorded when they come (failures ignored).
  Result<Version> handshake() const;
  // Up to 5 version queries of 250 ms; NoValidReply when none is answered
  // usefully, or the first error other than a timeout.
  Result<Version> read_version() const;
  // One version query with the query timeout.
  Result<Version> query_version() const;

  // ---- queries (queries.cc) ----

  Result<DeviceInfo> device_info() const;
  Result<Health> query_health() const;
  // Also records the button count (at most 16) in the desired state.
  Result<Caps> caps() const;
  Result<Rate> query_rate() const;
  Result<Stats> query_stats() const;
  // The link's counters, read without asking the box; never fails.
  CounterValues counters() const;
  Result<ImperfectStatus> query_imperfect() const;
  Result<OptionalDuration> query_movement_riding() const;
  Result<EmitPaceStatus> query_emit_pace() const;
  Result<Bearing> query_bearing() const;
  Result<RenderStatus> query_render() const;
  Result<SpreadStatus> query_spread() const;

  // ---- injection and motion (inject.cc) ----

  // Records the override (Press / ForceRelease set it, SoftRelease drops
  // it) under the reassert guard, then sends it. The record stays even when
  // the send fails, so the next reapply still asserts it.
  Status inject(Usage usage, Action action) const;
  // Motion is sent as it is: no reassert guard, no record.
  Status move_rel(std::int16_t dx, std::int16_t dy) const;
  Status move_rel_now(std::int16_t dx, std::int16_t dy) const;
  Status wheel(std::int16_t delta) const;
  Status wheel_now(std::int16_t delta) const;
  Status pan(std::int16_t delta) const;
  Status pan_now(std::int16_t delta) const;
  // A zero cursor motion that emits / drops the box's pending motion.
  Status flush_motion() const;
  Status discard_motion() const;
  Status move_axis(const Motion& motion, MotionTiming timing, PendingMotion pending) const;

  // ---- locks and scaling (locks.cc) ----

  // One lock command on class 0 to 2 (a usage, id 0xFFFF for the whole
  // class) or 3 (an axis): checks the scale and direction, records it
  // (undone when the send fails) and sends it, under the reassert guard.
  Status send_lock(std::uint8_t cls, std::uint16_t id, Direction direction,
                   std::int16_t scale) const;
  // The group's lock commands in order, stopping at the first failure.
  Status blanket(Blanket group, Direction direction, std::int16_t scale) const;
  Status lock_all(Blanket group, Direction direction) const;
  Status unlock_all(Blanket group, Direction direction) const;
  Status scale_all(Blanket group, Direction direction, std::int16_t scale) const;
  // The box's own lock table.
  Result<Locks> query_locks() const;

  // ---- raw reports and control transfers (raw.cc) ----

  // Puts `report` onto endpoint (low 4 bits) in flow IN or OUT.
  Status raw(std::uint8_t endpoint, Direction flow, std::span<const std::uint8_t> report) const;
  // Has the box run a control request; its status and reply data. Waits
  // at most the transfer timeout (1.5 s) / `timeout`.
  Result<TransferResult> transfer(std::uint8_t selector, const SetupPacket& setup,
                                  std::span<const std::uint8_t> data) const;
  Result<TransferResult> transfer_timeout(std::uint8_t selector, const SetupPacket& setup,
                                          std::span<const std::uint8_t> data,
                                          std::chrono::milliseconds timeout) const;

  // ---- clip (clip.cc, device/clip.h) ----

  // A new handle on the box's one clip, with its own append counter.
  ClipHandle clip() const;

  // ---- settings and commands, reconnect and reapply (settings.cc) ----

  // Settings are sent as they are (no reassert guard, no record) and last
  // as long as the box keeps them: neither a reapply nor a recovery sends
  // them again.
  //
  // Opens the fast-poll window first (both ways). Allowing sends the opt-in;
  // withdrawing, under the reassert guard, also forgets every rewrite rule
  // and consuming packet trigger, and puts them back if the send fails.
  Status allow_imperfect_clones(bool allow) const;
  Status set_movement_riding(OptionalDuration d) const;
  Status set_emit_pace(EmitPacing pacing, std::optional<std::uint16_t> extra) const;
  Status set_bearing(OptionalDuration d, std::uint8_t mode) const;
  Status set_render(std::uint8_t mode, bool flag) const;
  Status set_spread(std::uint16_t value) const;
  // At most 511 bytes; a longer name is PayloadTooLong and nothing is sent.
  Status set_name(std::string_view name) const;
  Status clear_name() const;
  Status led(std::uint8_t target, std::uint8_t mode, std::uint8_t value) const;
  Status reboot(std::uint8_t target) const;
  // Forget the desired state, end the catch subscriptions, then send the
  // reset (0) / factory reset (1). Nothing is restored when the send fails.
  Status reset() const;
  Status factory_reset() const;
  Status reset_frame(std::uint8_t byte) const;
  // One reconnect attempt, no retry.
  Status reconnect() const;
  // The desired state sent again, without the clip configuration.
  Status reapply() const;

  // ---- log lines (logs.cc) ----

  // A new reader of the session's log queue; it does not keep the session.
  LogStream logs() const;

  // ---- catching (catch.cc) ----

  // Checks the filters, collapses duplicates and subscribes; the stream's
  // last copy ends the subscription.
  Result<EventStream> catch_events(std::span<const CatchFilter> filters) const;
  // As catch_events, after the stricter input checks: every filter names
  // an input class, with direction Both.
  Result<InputStream> input_events(std::span<const CatchFilter> filters) const;
  // The box's own view of its catch table (query 7).
  Result<CatchState> query_catch() const;

  // ---- firmware update (update.cc) ----

  // Waits until no chip is on probation, announces the image (length and
  // SHA-256), streams it in windows of chunks and asks the box to finish.
  // The detail of the box's "staged" answer. `progress` may be empty.
  Result<std::uint32_t> stage_firmware(std::uint8_t target, std::span<const std::uint8_t> image,
                                       const UpdateProgressFn& progress,
                                       const UpdateTimings& timings = {}) const;
  // Switches the box to what is staged.
  Status activate_firmware(const UpdateTimings& timings = {}) const;
  // Cancels the open update on chip `target`.
  Status abort_update(std::uint8_t target, const UpdateTimings& timings = {}) const;
  // Query 11 with the query timeout.
  Result<FirmwareInfo> firmware_info() const;
  // Asks firmware_info until no chip is on probation; UpdateFailed
  // (on-probation) when one still is after `timings.confirm`.
  Result<FirmwareInfo> wait_firmware_confirmed(const UpdateTimings& timings = {}) const;

  // One step: stale answers for `op` dropped, [op, target, body] sent, and
  // its answer awaited for `timeout`.
  Result<UpdateAnswer> update_op(std::uint8_t op, std::uint8_t target,
                                 std::span<const std::uint8_t> body,
                                 std::chrono::milliseconds timeout) const;
  // The answer for `op`: a stored one, else the next to arrive in `timeout`.
  Result<UpdateAnswer> recv_update(std::uint8_t op, std::chrono::milliseconds timeout) const;

  // The session's link, for feature operations and tests.
  const Link& link() const { return link_; }

  bool operator==(const Device& other) const { return link_ == other.link_; }

 private:
  explicit Device(Link link) : link_(std::move(link)) {}

  // One query with the query timeout whose reply must decode to T:
  // anything else is NoValidReply.
  template <class T>
  Result<T> ask(std::uint8_t query_id) const;
  template <class T>
  Result<T> ask_option(std::uint8_t option_id) const;

  Link link_;
};

}  // namespace tavrin
