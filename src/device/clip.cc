// Device: the box-side clip and its triggers.
#include "device/clip.h"

#include <utility>

#include "device/device.h"
#include "link/held_change.h"
#include "protocol/clip_encoding.h"
#include "protocol/clip_trigger_payload.h"
#include "protocol/query_ids.h"
#include "protocol/resp.h"

namespace tavrin {

// Each call makes a new handle whose append counter starts at 0; handles made by separate calls
// share only the link.
ClipHandle Device::clip() const { return ClipHandle(link_); }

// The counter sits behind a shared_ptr so copies of this handle continue one sequence.
ClipHandle::ClipHandle(Link link)
    : link_(std::move(link)), append_seq_(std::make_shared<std::atomic<std::uint8_t>>(0)) {}

namespace {

// Applies `update` to the clip record; the undo puts the whole clip record
// back as it was.
template <class Update>
auto record_clip(Update&& update) {
  // The returned change snapshots the ClipHeld part, applies `update` and hands back an undo that
  // restores the snapshot; it refers to `update` rather than copying it, so `update` must outlive
  // it.
  return [&update](DesiredState& d) {
    ClipHeld before = d;
    update(d);
    return [before = std::move(before)](DesiredState& back) {
      // Assigning through the ClipHeld base replaces only the clip part of the desired state;
      // other records stay.
      static_cast<ClipHeld&>(back) = before;
    };
  };
}

}  // namespace

template <class Update>
Status ClipHandle::send_recorded(FrameType type, std::span<const std::uint8_t> payload,
                                 Update&& update) const {
  // The guard is held across both the record update and the send.
  const ReassertGuard guard(link_.reassert_lock());
  return change_held(link_, guard, record_clip(update),
                     [&] { return link_.send(type, payload); });
}

Status ClipHandle::append(const ClipBuilder& builder) const {
  // Encoding errors return before the guard is taken or anything is written.
  auto chunks = clip_append_chunks(builder);
  if (!chunks) return std::move(chunks).error();
  // An empty builder writes no frame and takes no sequence number.
  if (chunks->empty()) return {};
  const WriteCtx writer = link_.writer();
  const auto note_append = [](DesiredState& d) { d.clip_note_append(); };
  const ReassertGuard guard(link_.reassert_lock());
  for (const Bytes& chunk : *chunks) {
    // fetch_add returns the old value, so the first chunk gets 0; the uint8_t counter wraps from
    // 255 to 0.
    const std::uint8_t seq = append_seq_->fetch_add(1, std::memory_order_relaxed);
    // Each chunk is recorded on its own; a number taken for a chunk whose write fails is not
    // reused.
    TAVRIN_TRY(change_held(link_, guard, record_clip(note_append), [&] {
      return writer.write_with_seq(seq, FrameType::ClipAppend, chunk);
    }));
  }
  return {};
}

Status ClipHandle::clear() const {
  const Bytes payload{raw(ClipCommand::Clear)};
  return send_recorded(FrameType::ClipCommand, payload,
                       [](DesiredState& d) { d.clip_note_clear(); });
}

Status ClipHandle::command(ClipCommand c) const {
  const Bytes payload{raw(c)};
  // Playback commands bypass the guard and the record.
  return link_.send(FrameType::ClipCommand, payload);
}

Status ClipHandle::set(ClipSetting setting, std::uint8_t value) const {
  const Bytes payload{raw(setting), value};
  return send_recorded(FrameType::ClipSetting, payload,
                       [&](DesiredState& d) { d.clip_note_setting(setting, value); });
}

Status ClipHandle::set_autolock(std::span<const std::uint8_t> groups) const {
  // The group list is folded into one mask byte by autolock_mask_of.
  return set(ClipSetting::Autolock, autolock_mask_of(groups));
}

// Reads the desired state's flag; no query is sent.
bool ClipHandle::lost() const { return link_.desired()->clip_lost(); }

Result<ClipStatus> ClipHandle::query_status() const {
  auto reply = link_.query_timeout(query_id::kClipStatus, link_.query_timeout_value());
  if (!reply) return std::move(reply).error();
  return expect_resp<ClipStatus>(*reply);
}

Result<ClipSettings> ClipHandle::query_config() const {
  // The same query as query_status: both decode the one clip report, differently.
  auto reply = link_.query_timeout(query_id::kClipStatus, link_.query_timeout_value());
  if (!reply) return std::move(reply).error();
  // Decoded as it comes: the layout check alone decides.
  auto settings = ClipSettings::from_payload(*reply);
  // Any layout mismatch becomes NoValidReply, without the decoder's detail.
  if (!settings) return Error::no_valid_reply();
  return std::move(*settings);
}

Status ClipHandle::bind(const ClipTrigger& trigger) const {
  return send_recorded(FrameType::ClipTriggerSet, clip_bind_payload(trigger),
                       [&](DesiredState& d) { d.clip_bind(trigger); });
}

Status ClipHandle::unbind(Usage usage, Direction edge) const {
  return send_recorded(FrameType::ClipTriggerSet, clip_unbind_payload(usage, edge),
                       [&](DesiredState& d) { d.clip_unbind(usage, edge); });
}

Status ClipHandle::bind_packet(const ClipPacketTrigger& trigger) const {
  // The full trigger check runs before anything is sent or recorded.
  TAVRIN_TRY(check_packet_trigger(trigger));
  return send_recorded(FrameType::ClipTriggerSet, clip_bind_packet_payload(trigger),
                       [&](DesiredState& d) { d.clip_packet_bind(trigger); });
}

Status ClipHandle::unbind_packet(const ClipPacketTrigger& trigger) const {
  // Unbinding checks only the trigger's key fields.
  TAVRIN_TRY(check_packet_trigger_key(trigger));
  return send_recorded(FrameType::ClipTriggerSet, clip_unbind_packet_payload(trigger),
                       [&](DesiredState& d) { d.clip_packet_unbind(trigger); });
}

Status ClipHandle::clear_triggers() const {
  return send_recorded(FrameType::ClipTriggerSet, clip_clear_triggers_payload(),
                       [](DesiredState& d) { d.clip_clear_triggers(); });
}

}  // namespace tavrin
