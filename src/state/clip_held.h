// ClipHeld: the clip part of the host's desired state — the last value of
// each clip setting, the bound usage and packet triggers, and what the host
// believes about the clip's content (appended, held, lost) — so that a box
// restart or a reconnect can restore the clip's configuration and tell the
// caller when content was wiped.
//
// DesiredState carries it as its base, so the record lives and is locked
// with the rest of the desired state. Thread safety: none inside; every
// member is called with the desired-state lock held, never while a frame is
// written. Clip operations change it only after their frame went out.
//
// Clip content itself is not kept: the host holds no copy of appended
// frames, which is why a restart raises `lost` instead of re-sending.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "protocol/frame_type.h"
#include "types/clip_command.h"
#include "types/clip_status.h"
#include "types/clip_trigger.h"
#include "util/bytes.h"

namespace tavrin {

// One frame to send: its type and payload.
using ClipConfigFrame = std::pair<FrameType, Bytes>;

class ClipHeld {
 public:
  // ---- content and settings ----

  // An append chunk was written: content is held again, nothing is lost.
  void clip_note_append();
  // A clear was written: no content, nothing lost.
  void clip_note_clear();
  // A setting frame (index 0 to 3, value) was written.
  void clip_note_setting(ClipSetting setting, std::uint8_t value);
  // After a box restart, with the clip report the box gave: content the
  // host believed held but the box no longer reports becomes lost.
  void clip_note_restart_report(const ClipStatus& status);
  // The box, on the session it had, reports whether it holds content.
  void clip_note_held(bool content) { held_ = content; }

  // ---- triggers ----

  // Inserts or replaces the trigger with the same (class, id, edge).
  void clip_bind(const ClipTrigger& trigger);
  void clip_unbind(Usage usage, Direction edge);
  // Replaces the entry with an equal key in place, or appends.
  void clip_packet_bind(const ClipPacketTrigger& trigger);
  // Removes every entry whose key equals the trigger's key.
  void clip_packet_unbind(const ClipPacketTrigger& trigger);
  // Removes every packet trigger that consumes its packet and returns
  // them in list order.
  std::vector<ClipPacketTrigger> clip_packet_drop_consuming();
  void clip_clear_triggers();

  // ---- restoring the box ----

  // The frames that re-create the clip configuration on a box that lost
  // it: each non-zero setting (index order), then each usage trigger (key
  // order), then each packet trigger (list order), as bind frames.
  std::vector<ClipConfigFrame> clip_config_frames() const;
  // Replaces the record with what the box reports after a reconnect.
  void clip_adopt(const ClipStatus& status, const ClipSettings& settings);

  // Back to the initial record (all zero, no triggers), generation included.
  void clip_reset();
  // True when no setting, no trigger and no appended content is recorded
  // (content the box alone reports holding does not count).
  bool clip_is_empty() const;

  // ---- read access ----

  std::uint64_t clip_generation() const { return generation_; }
  const std::array<std::uint8_t, kClipSettingCount>& clip_settings() const { return settings_; }
  bool clip_appended() const { return appended_; }
  bool clip_held() const { return held_; }
  bool clip_lost() const { return lost_; }
  const std::map<ClipTriggerKey, ClipTrigger>& clip_triggers() const { return triggers_; }
  const std::vector<ClipPacketTrigger>& clip_packet_triggers() const { return packet_triggers_; }

 private:
  std::uint64_t generation_ = 0;
  std::array<std::uint8_t, kClipSettingCount> settings_{};
  bool appended_ = false;
  bool held_ = false;
  bool lost_ = false;
  std::map<ClipTriggerKey, ClipTrigger> triggers_;
  std::vector<ClipPacketTrigger> packet_triggers_;
};

}  // namespace tavrin
