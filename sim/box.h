// The simulated box: the protocol engine behind both carriers (the
// in-process transport and the pty). Bytes from the host go in through
// feed(); the box decodes them, records every frame, answers queries and
// control transfers, and writes its frames to the attached ByteSink. It
// never acknowledges a command frame.
//
// Tests also drive it directly: make it log, say hello or restart, change
// what it reports, and switch on faults (silence, late or reordered
// replies, noise, corrupt checksums, split writes, malformed replies).
//
// Growing it: a new frame type is one handler method registered in
// register_handlers(); a new query answer is one function registered with
// set_answer() (or added to default_query_answers()).
//
// Concurrency: every public method may be called from any thread at the
// same time. One mutex guards the state, the decoder and the output path,
// so frames never interleave on the sink. The frame log has its own lock,
// so waiting on it never blocks the box.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/frame_codec.h"
#include "sim/box_config.h"
#include "sim/catch_table.h"
#include "sim/byte_sink.h"
#include "sim/clip_store.h"
#include "sim/faults.h"
#include "sim/frame.h"
#include "sim/frame_log.h"
#include "sim/input_record.h"
#include "sim/lock_table.h"
#include "sim/patch_set.h"
#include "sim/reply_builder.h"
#include "sim/rewrite_rules.h"
#include "sim/timer_queue.h"
#include "sim/transform_table.h"
#include "sim/update_engine.h"
#include "types/catch_event.h"

namespace tavrin::sim {

// The status byte of a transfer reply when the request is too short to
// hold a selector and a setup packet.
inline constexpr std::uint8_t kTransferMalformed = 0xFF;

class Box {
 public:
  explicit Box(BoxConfig config = {});
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;
  ~Box();

  // ---- carriers ----
  // Output goes to `sink` from now on (replacing any earlier one). A new
  // carrier is a new byte stream: a partial frame of the old one is
  // dropped.
  void attach(std::shared_ptr<ByteSink> sink);
  // Output is dropped from now on if `sink` is the attached sink (a
  // carrier going away leaves a newer carrier's sink alone).
  void detach(const ByteSink* sink);
  // Host bytes in; any reply is written to the sink before this returns
  // (unless held back or delayed by a fault).
  void feed(std::span<const std::uint8_t> bytes);

  // ---- what the box received ----
  const FrameLog& frames() const { return log_; }
  // Bounds the log of received frames (see FrameLog::limit).
  void limit_frame_log(std::size_t frames) { log_.limit(frames); }
  std::vector<Frame> received() const { return log_.all(); }
  // Forgets the frames received so far (the log starts again).
  void clear_frames() { log_.clear(); }
  bool wait_for_frames(const FrameLog::Predicate& pred, std::chrono::milliseconds timeout) const {
    return log_.wait_for(pred, timeout);
  }
  // Calls `observer` for every frame received, on the feeding thread and
  // under the box's lock: it must not call the box.
  void set_receive_observer(std::function<void(const Frame&)> observer);
  // Host frames dropped for a bad checksum.
  std::uint64_t checksum_errors() const;

  // ---- what the box reports ----
  BoxConfig config() const;
  void update_config(const std::function<void(BoxConfig&)>& change);
  void set_proto(std::uint8_t proto);
  std::uint16_t session() const;
  // Replaces (or adds) the answer to one query id.
  void set_answer(std::uint8_t query_id, QueryAnswer answer);
  // Status and data of every transfer reply. Without data, an IN request
  // (bit 7 of the request type set) gets wLength zero bytes (at most 510)
  // and an OUT request none.
  void set_transfer_reply(std::uint8_t status, std::optional<Bytes> data = std::nullopt);

  // ---- what the host told the box to do ----
  // The lock table as the locks query (id 6) reports it.
  std::vector<LockTable::Entry> lock_entries() const;
  Bytes locks_reply() const;
  // The usages held for the host and the motion it sent.
  InputRecord::Overrides held_usages() const;
  MotionTotals motion_totals() const;
  // Transforms, rewrite rules and staged patches as the box holds them.
  std::vector<TransformTable::Entry> transforms() const;
  std::vector<RewriteRules::Rule> rewrite_rules() const;
  std::vector<PatchSet::Patch> staged_patches() const;
  bool patches_applied() const;

  // ---- firmware update ----
  // Changes the chips, the slot size, the window or the probation time.
  void configure_firmware(const std::function<void(FirmwareConfig&)>& change);
  // Changes the update faults (cleared by clear_faults too).
  void update_faults(const std::function<void(UpdateFaults&)>& change);
  // What chip `index` (0 or 1) holds now.
  ChipView firmware_chip(std::uint8_t index) const;

  // The clip as the clip frames left it (content, settings, triggers).
  ClipStore clip() const;

  // ---- caught events ----
  // The catch table as the host's catch-entry frames left it.
  std::vector<CatchTable::Entry> catch_entries() const;
  // The box clock that stamps caught events: microseconds from `start_us`
  // (wrapping at 2^32) since this call, on clock `domain` (0 or 1).
  void set_clock(std::uint8_t domain, std::uint32_t start_us);
  // The clock's stamp now.
  std::uint32_t stamp_now() const;
  // Sends the event as the box's caught frame, stamped now with the box
  // clock, if its catch table takes it (a traffic packet's bytes cut to the
  // capture limit). True when it was sent.
  bool emit(CatchEvent event);
  // As emit, keeping the event's own stamp and domain.
  bool emit_stamped(CatchEvent event);
  // `count` events made by make(i), back to back under one lock and in one
  // write to the carrier, so nothing else comes between them (as a bridge
  // packs frames into one USB packet). Returns how many the table took.
  std::size_t emit_burst(std::size_t count, const std::function<CatchEvent(std::size_t)>& make);

  // ---- the box acting on its own ----
  // A log frame [level, text...].
  void send_log(std::uint8_t level, std::string_view text);
  // `count` log frames "<prefix> 1" to "<prefix> <count>", back to back.
  void send_logs(std::size_t count, std::uint8_t level, std::string_view prefix);
  // A version reply with sequence byte 0, as the box sends when it boots.
  void send_hello();
  // Restarts: the session number goes up by one; held and delayed replies,
  // any partial host frame, the lock table, the held usages, the clip
  // (content, settings and triggers), transforms, rewrite rules and staged
  // patches are forgotten (the checksum error count starts again from 0);
  // then a hello. Faults stay as they are.
  void restart();
  // The same, but the box's clone stays down for `clone_down` afterwards:
  // the capabilities reply reports no interface (byte 3 is 0) until then.
  void restart(std::chrono::milliseconds clone_down);
  // A restart whose hello never reaches the host: only the changed session
  // number tells.
  void restart_without_hello();
  // True while the clone is down after a restart.
  bool clone_down() const;
  // Any frame, unasked (caught events and the like until the box makes
  // them itself). Checksum and split faults apply.
  void send_frame(std::uint8_t type, std::uint8_t seq, std::span<const std::uint8_t> payload);

  // ---- faults ----
  void set_silent(bool silent);
  // The next query with this id gets a hello just before its reply, as from
  // a box that booted while the host was reconnecting. Nothing is forgotten.
  void hello_before_next_answer(std::uint8_t query_id);
  // Queries with this id are answered only from the nth try on, counting
  // from now (nth = 4: three tries get nothing, the fourth is answered).
  void answer_from_try(std::uint8_t query_id, int nth);
  void set_noise(Bytes noise);
  // Flips the checksum of the next `count` outgoing frames.
  void corrupt_next(int count);
  // Writes every outgoing frame in pieces of `piece` bytes (0: whole).
  void split_writes(std::size_t piece);
  // Holds the next `count` replies back and sends them newest first once
  // all are held.
  void hold_replies(std::size_t count);
  // Sends whatever is held now, newest first, and stops holding.
  void release_held();
  void delay_replies(std::chrono::milliseconds delay);
  // Sends `payload` as the reply to query id (or option) instead of the
  // built one; an empty payload is sent as it is.
  void override_reply(std::uint8_t query_id, Bytes payload);
  void override_option_reply(std::uint8_t option, Bytes payload);
  void clear_faults();

 private:
  using FrameHandler = void (Box::*)(const Frame&);

  void register_handlers();
  void handle(const Frame& frame);
  void on_query(const Frame& frame);
  void on_transfer(const Frame& frame);
  void on_inject(const Frame& frame);
  void on_motion(const Frame& frame);
  void on_lock(const Frame& frame);
  void on_transform(const Frame& frame);
  void on_rewrite(const Frame& frame);
  void on_patch(const Frame& frame);
  void on_setting(const Frame& frame);
  void on_reset(const Frame& frame);
  void on_reboot(const Frame& frame);
  void register_control_answers();
  void on_update(const Frame& frame);
  void on_clip_append(const Frame& frame);
  void on_clip_command(const Frame& frame);
  void on_clip_setting(const Frame& frame);
  void on_clip_trigger(const Frame& frame);
  void on_catch_entry(const Frame& frame);
  // Emits one event, stamped now when asked.
  bool emit_one(CatchEvent event, bool stamp);
  // Appends the event's frame to `out` when its table takes it.
  bool emit_locked(CatchEvent event, bool stamp, Bytes& out);

  // The rest run under mutex_.
  bool answers_this_try(std::uint8_t query_id);
  Bytes build_answer(std::span<const std::uint8_t> request) const;
  Bytes transfer_reply(std::span<const std::uint8_t> request) const;
  // Encodes a frame, its payload cut to 512 bytes, corrupting its checksum
  // while that fault lasts.
  Bytes build_frame(std::uint8_t type, std::uint8_t seq, std::span<const std::uint8_t> payload);
  void send_reply(FrameType type, std::uint8_t seq, std::span<const std::uint8_t> payload);
  void send_hello_locked();
  void send_held_reversed();
  void write_out(std::span<const std::uint8_t> frame, bool is_reply);
  void forget_host_state();

  mutable std::mutex mutex_;
  BoxConfig config_;
  // What a factory reset returns the options and the name to: the box as
  // it was made.
  const BoxConfig factory_;
  Faults faults_;
  std::map<std::uint8_t, int> tries_;
  std::map<FrameType, FrameHandler> handlers_;
  std::map<std::uint8_t, QueryAnswer> answers_;
  std::uint8_t transfer_status_ = 0;
  std::optional<Bytes> transfer_data_;
  LockTable locks_;
  // The clone is reported down until then (after a restart).
  std::chrono::steady_clock::time_point clone_up_at_{};
  TransformTable transforms_;
  RewriteRules rewrites_;
  PatchSet patches_;
  UpdateEngine update_;
  CatchTable catches_;
  std::uint8_t clock_domain_ = 0;
  std::uint32_t clock_start_us_ = 0;
  std::chrono::steady_clock::time_point clock_origin_ = std::chrono::steady_clock::now();
  InputRecord input_;
  ClipStore clip_;
  std::vector<Bytes> held_;
  FrameDecoder decoder_;
  std::shared_ptr<ByteSink> sink_;
  std::function<void(const Frame&)> observer_;
  FrameLog log_;
  // Last member: destroyed first, so no late reply runs on a dying box.
  TimerQueue timer_;
};

}  // namespace tavrin::sim
