// ClipHandle: a cheap handle on the one clip the box holds per session.
//
// Every handle made from a device addresses the same clip; each handle has
// its own append sequence counter (shared by copies of that handle) that
// numbers its append frames from 0, apart from the link's frame counter.
// The handle keeps the link alive.
//
// Append, clear, the settings and the trigger operations run under the
// link's reassert guard and update the clip record (DesiredState's
// ClipHeld) only after their frame went out; the playback commands and the
// queries touch neither. Checks run first, so a refused call sends nothing
// and records nothing.
//
// Concurrency: any thread may use a handle or its copies at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "link/link.h"
#include "types/clip_command.h"
#include "types/clip_frame.h"
#include "types/clip_status.h"
#include "types/clip_trigger.h"
#include "util/result.h"

namespace tavrin {

class ClipHandle {
 public:
  explicit ClipHandle(Link link);

  // ---- content ----

  // Validates every frame, cuts the encodings into frames of at most 512
  // bytes and writes them in order with this handle's sequence bytes. A
  // failed write ends the append; the chunks written before it stay on
  // the box and in the record. An empty builder writes nothing.
  Status append(const ClipBuilder& builder) const;
  // Clears the content; the settings and triggers stay.
  Status clear() const;

  // ---- playback (one command byte each; nothing recorded) ----

  Status start() const { return command(ClipCommand::Start); }
  Status stop() const { return command(ClipCommand::Stop); }
  Status pause() const { return command(ClipCommand::Pause); }
  Status resume() const { return command(ClipCommand::Resume); }
  Status restart() const { return command(ClipCommand::Restart); }
  Status toggle() const { return command(ClipCommand::Toggle); }
  Status finalize() const { return command(ClipCommand::Finalize); }

  // ---- settings ----

  Status set(ClipSetting setting, std::uint8_t value) const;
  Status set_loop(bool on) const { return set(ClipSetting::Loop, on ? 1 : 0); }
  Status set_retain(bool on) const { return set(ClipSetting::Retain, on ? 1 : 0); }
  Status set_ride(bool on) const { return set(ClipSetting::Ride, on ? 1 : 0); }
  // Blanket groups 0 to 4 (checked by the caller); an empty list sends 0.
  Status set_autolock(std::span<const std::uint8_t> groups) const;

  // True when a box restart wiped content the host believed it held.
  bool lost() const;

  // ---- the clip report (query 10) ----

  Result<ClipStatus> query_status() const;
  Result<ClipSettings> query_config() const;

  // ---- triggers ----

  Status bind(const ClipTrigger& trigger) const;
  Status unbind(Usage usage, Direction edge) const;
  // Run the packet trigger checks first (all of them / the key's).
  Status bind_packet(const ClipPacketTrigger& trigger) const;
  Status unbind_packet(const ClipPacketTrigger& trigger) const;
  Status clear_triggers() const;

  const Link& link() const { return link_; }

 private:
  Status command(ClipCommand c) const;
  // Updates the clip record and sends one frame, through change_held: a
  // failed send leaves the record as it was.
  template <class Update>
  Status send_recorded(FrameType type, std::span<const std::uint8_t> payload,
                       Update&& update) const;

  Link link_;
  std::shared_ptr<std::atomic<std::uint8_t>> append_seq_;
};

}  // namespace tavrin
