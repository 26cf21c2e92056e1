/*
 * Simulates the box end of the link. Host bytes go through feed() into the decoder, and each
 * decoded frame is shown to the observer, logged, and passed to the handler registered for its
 * type. Queries are answered from the answers_ map and transfers from the stored transfer reply;
 * command frames only change the tables. Every outgoing frame passes through build_frame, then
 * send_reply or a direct write, then write_out, where the fault settings take effect. One mutex_
 * guards all of this, and restart, reboot and reset all clear the host's state through
 * forget_host_state.
 */
#include "sim/box.h"
#include "sim/setting_apply.h"

#include <algorithm>
#include <string>
#include <utility>

#include "protocol/caught_event.h"
#include "types/setup_packet.h"
#include "util/little_endian.h"

namespace tavrin::sim {

namespace {

// Size of the setup packet that follows the selector byte, so a transfer request needs at least 1
// + 8 = 9 bytes before transfer_reply reads it.
constexpr std::size_t kSetupSize = 8;
// A transfer reply carries the selector and the status before its data.
constexpr std::size_t kMaxTransferData = kMaxPayload - 2;
// The most buttons a cloned device presents.
constexpr std::uint8_t kMaxButtons = 16;

// Turns the enum into the wire byte that build_frame and encode_frame take.
std::uint8_t type_byte(FrameType type) { return static_cast<std::uint8_t>(type); }

}  // namespace

// factory_ is initialised from config_ after the move, which works only because config_ is
// declared before factory_; reordering those members would leave factory_ built from a moved-from
// config. The default answers are filled first, so the entries set below replace them.
Box::Box(BoxConfig config)
    : config_(std::move(config)), factory_(config_), answers_(default_query_answers()) {
  // Unregistered frame types have no entry, and handle() drops them.
  register_handlers();
  // Runs under mutex_, as every answer does.
  answers_[kQueryLocks] = [this](const BoxConfig&, std::span<const std::uint8_t>) {
    return locks_.reply();
  };
  register_control_answers();
  // The firmware info reply takes the current time on every query, so time-based state in the
  // update engine can change between two identical queries.
  answers_[kQueryFirmwareInfo] = [this](const BoxConfig&, std::span<const std::uint8_t>) {
    return update_.firmware_info_reply(std::chrono::steady_clock::now());
  };
  answers_[kQueryClipStatus] = [this](const BoxConfig&, std::span<const std::uint8_t>) {
    return clip_.report();
  };
  answers_[kQueryCatchState] = [this](const BoxConfig&, std::span<const std::uint8_t>) {
    return catches_.state_reply();
  };
}

Box::~Box() = default;

// One handler per frame type; registering a type again replaces its handler.
void Box::register_handlers() {
  handlers_[FrameType::Query] = &Box::on_query;
  handlers_[FrameType::Transfer] = &Box::on_transfer;
  handlers_[FrameType::Inject] = &Box::on_inject;
  handlers_[FrameType::Motion] = &Box::on_motion;
  handlers_[FrameType::Lock] = &Box::on_lock;
  handlers_[FrameType::ClipAppend] = &Box::on_clip_append;
  handlers_[FrameType::ClipCommand] = &Box::on_clip_command;
  handlers_[FrameType::ClipSetting] = &Box::on_clip_setting;
  handlers_[FrameType::ClipTriggerSet] = &Box::on_clip_trigger;
  handlers_[FrameType::CatchEntry] = &Box::on_catch_entry;
  handlers_[FrameType::Update] = &Box::on_update;
  handlers_[FrameType::Transform] = &Box::on_transform;
  handlers_[FrameType::Rewrite] = &Box::on_rewrite;
  handlers_[FrameType::Patch] = &Box::on_patch;
  handlers_[FrameType::Setting] = &Box::on_setting;
  handlers_[FrameType::Reset] = &Box::on_reset;
  handlers_[FrameType::Reboot] = &Box::on_reboot;
}

// The answers built from what the host told the box; they run under
// mutex_, as every answer does.
void Box::register_control_answers() {
  // Answers that take a second request byte use 0 when the query carries only its id.
  answers_[kQueryRewriteTable] = [this](const BoxConfig& c, std::span<const std::uint8_t>) {
    return rewrites_.table_reply(c.options.imperfect.allowed);
  };
  answers_[kQueryRewriteRule] = [this](const BoxConfig&, std::span<const std::uint8_t> request) {
    return rewrites_.rule_reply(request.size() > 1 ? request[1] : 0);
  };
  answers_[kQueryPatchSet] = [this](const BoxConfig&, std::span<const std::uint8_t>) {
    return patches_.set_reply();
  };
  answers_[kQueryPatch] = [this](const BoxConfig&, std::span<const std::uint8_t> request) {
    return patches_.patch_reply(request.size() > 1 ? request[1] : 0);
  };
  answers_[kQueryTransforms] = [this](const BoxConfig&, std::span<const std::uint8_t>) {
    return transforms_.reply();
  };
}

// ---- carriers ----

void Box::attach(std::shared_ptr<ByteSink> sink) {
  // attach resets the decoder, which also restarts its checksum error count from zero.
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
  decoder_ = FrameDecoder{};
}

void Box::detach(const ByteSink* sink) {
  std::lock_guard lock(mutex_);
  // Compares by address only, so a stale carrier detaching leaves a newer sink attached.
  if (sink_.get() == sink) sink_.reset();
}

void Box::feed(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // The order is observer, log, then handler, so the log already holds a frame before any reply to
  // it is written. All frames in one chunk are handled under a single lock.
  for (Frame& frame : decode_frames(decoder_, bytes)) {
    if (observer_) observer_(frame);
    log_.record(frame);
    handle(frame);
  }
}

void Box::set_receive_observer(std::function<void(const Frame&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::uint64_t Box::checksum_errors() const {
  std::lock_guard lock(mutex_);
  // The count restarts whenever the decoder is replaced, on attach and on every restart, reboot or
  // reset.
  return decoder_.checksum_errors();
}

// ---- what the box reports ----

BoxConfig Box::config() const {
  std::lock_guard lock(mutex_);
  // Returns a copy; changes to it do not reach the box, so use update_config for that.
  return config_;
}

void Box::update_config(const std::function<void(BoxConfig&)>& change) {
  std::lock_guard lock(mutex_);
  // change runs under mutex_, and std::mutex is not recursive, so calling the box from inside it
  // deadlocks.
  change(config_);
}

void Box::set_proto(std::uint8_t proto) {
  update_config([proto](BoxConfig& c) { c.proto = proto; });
}

std::uint16_t Box::session() const {
  std::lock_guard lock(mutex_);
  return config_.stats.session;
}

void Box::set_answer(std::uint8_t query_id, QueryAnswer answer) {
  std::lock_guard lock(mutex_);
  // Can replace any answer, including the ones the constructor registered from live tables.
  answers_[query_id] = std::move(answer);
}

void Box::set_transfer_reply(std::uint8_t status, std::optional<Bytes> data) {
  std::lock_guard lock(mutex_);
  // Used by every later transfer reply until it is set again; restarts do not clear it.
  transfer_status_ = status;
  transfer_data_ = std::move(data);
}

// ---- what the host told the box to do ----

std::vector<LockTable::Entry> Box::lock_entries() const {
  std::lock_guard lock(mutex_);
  return locks_.entries();
}

Bytes Box::locks_reply() const {
  std::lock_guard lock(mutex_);
  return locks_.reply();
}

InputRecord::Overrides Box::held_usages() const {
  std::lock_guard lock(mutex_);
  return input_.overrides();
}

MotionTotals Box::motion_totals() const {
  std::lock_guard lock(mutex_);
  return input_.motion();
}

std::vector<TransformTable::Entry> Box::transforms() const {
  std::lock_guard lock(mutex_);
  return transforms_.entries();
}

std::vector<RewriteRules::Rule> Box::rewrite_rules() const {
  std::lock_guard lock(mutex_);
  return rewrites_.rules();
}

std::vector<PatchSet::Patch> Box::staged_patches() const {
  std::lock_guard lock(mutex_);
  return patches_.staged();
}

bool Box::patches_applied() const {
  std::lock_guard lock(mutex_);
  return patches_.applied();
}

// ---- firmware update ----

void Box::configure_firmware(const std::function<void(FirmwareConfig&)>& change) {
  std::lock_guard lock(mutex_);
  // Runs under mutex_ like update_config, so the callback must not call the box.
  change(update_.config());
}

void Box::update_faults(const std::function<void(UpdateFaults&)>& change) {
  std::lock_guard lock(mutex_);
  change(update_.faults());
}

ChipView Box::firmware_chip(std::uint8_t index) const {
  std::lock_guard lock(mutex_);
  return update_.chip(index, std::chrono::steady_clock::now());
}

ClipStore Box::clip() const {
  std::lock_guard lock(mutex_);
  // Returns a copy of the clip store, taken while holding the lock.
  return clip_;
}

// ---- caught events ----

std::vector<CatchTable::Entry> Box::catch_entries() const {
  std::lock_guard lock(mutex_);
  return catches_.entries();
}

void Box::set_clock(std::uint8_t domain, std::uint32_t start_us) {
  std::lock_guard lock(mutex_);
  clock_domain_ = domain;
  clock_start_us_ = start_us;
  // Elapsed time is measured from this call, so a later set_clock restarts the count from
  // start_us.
  clock_origin_ = std::chrono::steady_clock::now();
}

std::uint32_t Box::stamp_now() const {
  std::lock_guard lock(mutex_);
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - clock_origin_);
  // Unsigned addition wraps mod 2^32. For example, start_us 4294967290 plus 10 µs elapsed gives a
  // stamp of 4.
  return clock_start_us_ + static_cast<std::uint32_t>(us.count());  // wraps like the box's
}

bool Box::emit(CatchEvent event) { return emit_one(std::move(event), true); }

bool Box::emit_stamped(CatchEvent event) { return emit_one(std::move(event), false); }

// The frame is built and written under one lock, and is not treated as a reply, so noise, holding
// and delay do not apply to it.
bool Box::emit_one(CatchEvent event, bool stamp) {
  std::lock_guard lock(mutex_);
  Bytes frame;
  if (!emit_locked(std::move(event), stamp, frame)) return false;
  write_out(frame, false);
  return true;
}

std::size_t Box::emit_burst(std::size_t count,
                            const std::function<CatchEvent(std::size_t)>& make) {
  std::lock_guard lock(mutex_);
  std::size_t sent = 0;
  Bytes frames;
  // make(i) runs under mutex_ and must not call the box. Taken events are concatenated and written
  // once, though split_writes still cuts that single write into pieces.
  for (std::size_t i = 0; i < count; ++i) sent += emit_locked(make(i), true, frames) ? 1 : 0;
  if (!frames.empty()) write_out(frames, false);
  return sent;
}

// The catch table decides whether the event is sent and sets its capture limit; a limit of 0
// leaves the data uncut.
bool Box::emit_locked(CatchEvent event, bool stamp, Bytes& out) {
  std::uint8_t capture = 0;
  if (!catches_.takes(event, &capture)) return false;
  if (stamp) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - clock_origin_);
    event.stamp = clock_start_us_ + static_cast<std::uint32_t>(us.count());
    event.domain = clock_domain_;
  }
  // Only traffic events are cut. For example, capture 64 turns a 100-byte packet into 64 bytes,
  // and a 40-byte packet stays as it is.
  if (auto* t = std::get_if<TrafficEvent>(&event.body); t && capture != 0 && t->data.size() > capture) {
    t->data.resize(capture);
  }
  // Caught frames always carry sequence byte 0.
  const Bytes frame =
      build_frame(type_byte(caught_frame_type(event)), 0, encode_caught_event(event));
  out.insert(out.end(), frame.begin(), frame.end());
  return true;
}

// ---- the box acting on its own ----

void Box::send_log(std::uint8_t level, std::string_view text) {
  // The payload is built before locking, and build_frame cuts text beyond the 512-byte payload
  // cap.
  Bytes payload{level};
  payload.insert(payload.end(), text.begin(), text.end());
  std::lock_guard lock(mutex_);
  write_out(build_frame(type_byte(FrameType::Log), 0, payload), false);
}

void Box::send_logs(std::size_t count, std::uint8_t level, std::string_view prefix) {
  for (std::size_t i = 1; i <= count; ++i) {
    // Each log takes and releases the lock on its own, so frames from other threads may fall
    // between two logs.
    send_log(level, std::string(prefix) + " " + std::to_string(i));
  }
}

void Box::send_hello() {
  std::lock_guard lock(mutex_);
  send_hello_locked();
}

void Box::restart() { restart(std::chrono::milliseconds(0)); }

// The session number rises after forget_host_state, and the hello comes last, so it is built from
// the config after the increment.
void Box::restart(std::chrono::milliseconds clone_down) {
  std::lock_guard lock(mutex_);
  forget_host_state();
  ++config_.stats.session;
  // With the zero delay of restart(), clone_up_at_ is now, so clone_down() is already false.
  clone_up_at_ = std::chrono::steady_clock::now() + clone_down;
  send_hello_locked();
}

void Box::restart_without_hello() {
  std::lock_guard lock(mutex_);
  // Same state is cleared as in restart, but clone_up_at_ is not moved and no frame is written.
  forget_host_state();
  ++config_.stats.session;
}

bool Box::clone_down() const {
  std::lock_guard lock(mutex_);
  return std::chrono::steady_clock::now() < clone_up_at_;
}

void Box::send_frame(std::uint8_t type, std::uint8_t seq, std::span<const std::uint8_t> payload) {
  std::lock_guard lock(mutex_);
  write_out(build_frame(type, seq, payload), false);
}

// ---- faults ----

void Box::set_silent(bool silent) {
  std::lock_guard lock(mutex_);
  faults_.silent = silent;
}

void Box::hello_before_next_answer(std::uint8_t query_id) {
  std::lock_guard lock(mutex_);
  faults_.hello_before_answer.insert(query_id);
}

void Box::answer_from_try(std::uint8_t query_id, int nth) {
  std::lock_guard lock(mutex_);
  // Setting a rule restarts its count, so nth tries are counted from this call.
  faults_.answer_from_try[query_id] = nth;
  tries_[query_id] = 0;
}

void Box::set_noise(Bytes noise) {
  std::lock_guard lock(mutex_);
  faults_.noise = std::move(noise);
}

void Box::corrupt_next(int count) {
  std::lock_guard lock(mutex_);
  // Replaces any remaining count rather than adding to it.
  faults_.corrupt_frames = count;
}

void Box::split_writes(std::size_t piece) {
  std::lock_guard lock(mutex_);
  faults_.split_piece = piece;
}

void Box::hold_replies(std::size_t count) {
  std::lock_guard lock(mutex_);
  // Starts holding; the held_ vector is only flushed once it reaches this count, or on release,
  // clear_faults or restart.
  faults_.hold_count = count;
}

void Box::release_held() {
  std::lock_guard lock(mutex_);
  send_held_reversed();
}

void Box::delay_replies(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  faults_.reply_delay = delay;
}

void Box::override_reply(std::uint8_t query_id, Bytes payload) {
  std::lock_guard lock(mutex_);
  faults_.query_overrides[query_id] = std::move(payload);
}

void Box::override_option_reply(std::uint8_t option, Bytes payload) {
  std::lock_guard lock(mutex_);
  faults_.option_overrides[option] = std::move(payload);
}

void Box::clear_faults() {
  std::lock_guard lock(mutex_);
  // Held replies are flushed before the reset so they are not lost. Delayed replies already posted
  // to the timer still fire, and are written under the cleared faults.
  send_held_reversed();
  faults_ = Faults{};
  update_.faults() = UpdateFaults{};
  tries_.clear();
}

// ---- frame handling (under mutex_) ----

void Box::handle(const Frame& frame) {
  // A frame type with no handler is dropped without any reply.
  auto it = handlers_.find(frame.type);
  if (it != handlers_.end()) (this->*(it->second))(frame);
}

void Box::on_query(const Frame& frame) {
  // A query without an id has nothing to echo; the box ignores it.
  if (frame.payload.empty() || faults_.silent) return;
  // A try that gets no answer gets nothing at all, not even an empty reply.
  if (!answers_this_try(frame.payload[0])) return;
  // erase returns 1 only the first time, so exactly one hello goes before one reply.
  if (faults_.hello_before_answer.erase(frame.payload[0]) != 0) send_hello_locked();
  send_reply(FrameType::Reply, frame.seq, build_answer(frame.payload));
}

void Box::on_transfer(const Frame& frame) {
  // A transfer with an empty payload has no selector to echo, so it is ignored like an empty
  // query.
  if (frame.payload.empty() || faults_.silent) return;
  send_reply(FrameType::TransferReply, frame.seq, transfer_reply(frame.payload));
}

void Box::on_inject(const Frame& frame) { input_.inject(frame.payload); }

void Box::on_motion(const Frame& frame) { input_.move(frame.payload); }

void Box::on_catch_entry(const Frame& frame) { catches_.apply(frame.payload); }

void Box::on_lock(const Frame& frame) {
  // The button count passed on is caps[0] capped at 16; for example caps[0] of 40 gives 16, and 5
  // stays 5.
  locks_.apply(frame.payload, std::min(config_.caps[0], kMaxButtons));
}

void Box::on_transform(const Frame& frame) {
  transforms_.apply(frame.payload, std::min(config_.caps[0], kMaxButtons));
}

void Box::on_rewrite(const Frame& frame) {
  rewrites_.apply(frame.payload, config_.options.imperfect.allowed);
}

void Box::on_patch(const Frame& frame) {
  patches_.apply(frame.payload, config_.options.imperfect.allowed);
}

void Box::on_setting(const Frame& frame) { apply_setting(config_, frame.payload); }

// Reset (0) forgets what the host set: locks, transforms, rewrites,
// patches, the clip, the catch table and held input. Factory reset (1)
// also returns the options and the name to those the box was made with.
// Any other byte is refused, silently as every command.
void Box::on_reset(const Frame& frame) {
  // Only a single byte of 0 or 1 is accepted; an empty, longer or out-of-range payload changes
  // nothing.
  if (frame.payload.size() != 1 || frame.payload[0] > 1) return;
  forget_host_state();
  if (frame.payload[0] == 1) {
    config_.options = factory_.options;
    config_.name = factory_.name;
  }
}

// A reboot is a restart: a new session, a hello, the clone down a moment.
void Box::on_reboot(const Frame& frame) {
  if (frame.payload.size() != 1) return;
  forget_host_state();
  ++config_.stats.session;
  // A reboot holds the clone down for a fixed 300 ms, where restart() takes the time from its
  // caller.
  clone_up_at_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  send_hello_locked();
}

void Box::on_update(const Frame& frame) {
  // The delay is read once, so every status frame produced by this one update frame uses the same
  // delay.
  const auto delay = update_.faults().answer_delay;
  for (Bytes& answer : update_.handle(frame.payload, std::chrono::steady_clock::now())) {
    Bytes out = build_frame(type_byte(FrameType::UpdateStatus), frame.seq, answer);
    if (delay.count() == 0) {
      write_out(out, false);
      continue;
    }
    // The callback takes mutex_ itself because it runs later on the timer. forget_host_state
    // cancels pending callbacks, and timer_ is destroyed first.
    timer_.post_after(delay, [this, out = std::move(out)] {
      std::lock_guard lock(mutex_);
      write_out(out, false);
    });
  }
}

// Refused clip frames change nothing; the box says nothing either way.
void Box::on_clip_append(const Frame& frame) { clip_.append(frame.seq, frame.payload); }

void Box::on_clip_command(const Frame& frame) { clip_.command(frame.payload); }

void Box::on_clip_setting(const Frame& frame) { clip_.setting(frame.payload); }

void Box::on_clip_trigger(const Frame& frame) { clip_.trigger(frame.payload); }

// Counts only queries that reached this check. With nth = 4, tries 1 to 3 return false and try 4
// returns true; later tries stay true because the counter keeps rising. An nth of 1 or less
// answers the first try.
bool Box::answers_this_try(std::uint8_t query_id) {
  auto rule = faults_.answer_from_try.find(query_id);
  if (rule == faults_.answer_from_try.end()) return true;
  return ++tries_[query_id] >= rule->second;
}

Bytes Box::build_answer(std::span<const std::uint8_t> request) const {
  const std::uint8_t id = request[0];
  // An option override is checked before a query override, so it wins over one for the option
  // query id.
  if (id == kQueryOption && request.size() >= 2) {
    auto o = faults_.option_overrides.find(request[1]);
    if (o != faults_.option_overrides.end()) return o->second;
  }
  auto q = faults_.query_overrides.find(id);
  if (q != faults_.query_overrides.end()) return q->second;
  auto answer = answers_.find(id);
  // An id with no answer gets a reply holding just that id.
  if (answer == answers_.end()) return Bytes{id};
  Bytes reply = answer->second(config_, request);
  // While the clone is down the box presents no interface.
  constexpr std::size_t kInterfacesByte = 3;
  // Applied after the answer is built, so it also covers an answer installed with set_answer, but
  // not an override.
  if (id == kQueryCaps && reply.size() > kInterfacesByte &&
      std::chrono::steady_clock::now() < clone_up_at_) {
    reply[kInterfacesByte] = 0;
  }
  return reply;
}

Bytes Box::transfer_reply(std::span<const std::uint8_t> request) const {
  const std::uint8_t selector = request[0];
  // The status replaces the data, so a short request gets exactly two bytes.
  if (request.size() < 1 + kSetupSize) return Bytes{selector, kTransferMalformed};
  Bytes reply{selector, transfer_status_};
  if (transfer_data_) {
    // Stored data is sent whatever the request's direction or length, cut to the 510-byte cap.
    const std::size_t n = std::min(transfer_data_->size(), kMaxTransferData);
    reply.insert(reply.end(), transfer_data_->begin(), transfer_data_->begin() + static_cast<std::ptrdiff_t>(n));
  } else if (request[1] & SetupPacket::kDirectionIn) {
    const std::size_t length = read_le16(request, 7);
    reply.resize(2 + std::min<std::size_t>(length, kMaxTransferData), 0);
  }
  return reply;
}

// ---- output (under mutex_) ----

Bytes Box::build_frame(std::uint8_t type, std::uint8_t seq, std::span<const std::uint8_t> payload) {
  // The box cannot send more than a frame holds; longer payloads are cut.
  Bytes frame = encode_frame(type, seq, payload.first(std::min(payload.size(), kMaxPayload)));
  // The last byte of the encoded frame is inverted. Held and delayed replies are already built, so
  // they keep the corruption they had at build time.
  if (faults_.corrupt_frames > 0) {
    --faults_.corrupt_frames;
    frame.back() ^= 0xFF;
  }
  return frame;
}

// Holding is checked before delay, so a held reply is never also delayed, and held frames go out
// at once when flushed.
void Box::send_reply(FrameType type, std::uint8_t seq, std::span<const std::uint8_t> payload) {
  Bytes frame = build_frame(type_byte(type), seq, payload);
  if (faults_.hold_count > 0) {
    held_.push_back(std::move(frame));
    // With hold_replies(3), the first two replies wait and the third flushes all three as third,
    // second, first.
    if (held_.size() >= faults_.hold_count) send_held_reversed();
    return;
  }
  if (faults_.reply_delay.count() > 0) {
    timer_.post_after(faults_.reply_delay, [this, frame = std::move(frame)] {
      std::lock_guard lock(mutex_);
      // is_reply is true, so noise and splitting are applied as they stand when the timer fires,
      // not when the reply was queued.
      write_out(frame, true);
    });
    return;
  }
  write_out(frame, true);
}

void Box::send_hello_locked() {
  // The hello is not a reply: it bypasses holding, delay and noise, but not corruption or
  // splitting.
  write_out(build_frame(type_byte(FrameType::Reply), 0, version_reply(config_)), false);
}

// Swapping first empties held_ and resets hold_count before writing, so the flush never re-enters
// holding.
void Box::send_held_reversed() {
  std::vector<Bytes> held;
  held.swap(held_);
  faults_.hold_count = 0;
  for (auto it = held.rbegin(); it != held.rend(); ++it) write_out(*it, true);
}

void Box::write_out(std::span<const std::uint8_t> frame, bool is_reply) {
  if (!sink_) return;
  // Noise is written as its own write before the reply and is not split.
  if (is_reply && !faults_.noise.empty()) sink_->write(faults_.noise);
  const std::size_t piece = faults_.split_piece == 0 ? frame.size() : faults_.split_piece;
  // For example, a 10-byte frame with piece 4 goes out as writes of 4, 4 and 2 bytes.
  for (std::size_t at = 0; at < frame.size(); at += piece) {
    sink_->write(frame.subspan(at, std::min(piece, frame.size() - at)));
  }
}

// Faults other than holding, the config, the session number and the transfer reply are all kept.
// Cancelling the timer drops delayed replies and delayed update statuses, and the new decoder
// drops any partial host frame and zeroes the checksum error count.
void Box::forget_host_state() {
  held_.clear();
  faults_.hold_count = 0;
  timer_.cancel_all();
  decoder_ = FrameDecoder{};
  locks_.clear();
  input_.clear();
  transforms_.clear();
  rewrites_.clear();
  patches_.clear();
  update_.close_open_updates();
  clip_.clear();
  catches_.clear();
}

}  // namespace tavrin::sim
