// The box's side of the firmware update: two chips, each with an update
// that may be open, an image that may be staged, and a probation that
// follows an activation for a while.
//
// handle() takes the payload of one update frame ([op, target, body]) and
// gives the answer payloads to send back ([op, 0, status, detail LE32]):
//
//   begin   [len LE32, SHA-256]  ready (detail: the window), or on-probation,
//                                busy, no-slot, link-down, too-big (detail:
//                                slot size), bad-image, untouched
//   chunk   [seq LE16, bytes]    an ack (detail: the next sequence number
//                                expected, 16 bits) after each full window
//                                and after the last byte; seq-gap (detail:
//                                the expected number) on a gap, after which
//                                the transfer takes no more chunks;
//                                bad-state (detail 0) with nothing open
//   finish                       staged (detail: the image length), bad-sha,
//                                bad-state (detail 1) with bytes missing,
//                                nothing-staged with nothing open
//   cancel                       ok; closes the open update
//   activate                     ok (staged chips go on probation),
//                                nothing-staged, bad-state (detail 2) while
//                                an update is open, timeout when the staged
//                                chip is not reachable
//
// Faults (UpdateFaults) lose a chunk, skew the acknowledged sequence
// number, replace the next answer to an op, corrupt an image byte on
// arrival or silence the update side; the Box delays answers on request.
//
// Concurrency: a plain object; the Box calls it under its own lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "protocol/update_payload.h"
#include "sim/reply_builder.h"

namespace tavrin::sim {

inline constexpr std::uint8_t kQueryFirmwareInfo = 11;

struct ChipConfig {
  bool present = true;
  // An unreachable chip refuses a begin with link-down, and an activation
  // of what it has staged times out.
  bool reachable = true;
  // A chip with one slot cannot stage (no-slot).
  bool single_slot = false;
  std::uint32_t value = 0x00030402;
  // The state reported while the chip is not on probation.
  std::uint8_t state = 0;
};

struct FirmwareConfig {
  std::array<ChipConfig, 2> chips{};
  std::uint32_t slot_bytes = 64u << 20;
  // Detail of the ready answer: the window of chunks between acks. 0 leaves
  // it to the host, which then uses 16, as does the box.
  std::uint32_t window = 16;
  // How long an activated chip stays on probation.
  std::chrono::milliseconds probation{1500};
  std::uint32_t further_value = 0;
  bool first_flag = false;
  bool second_flag = false;
};

struct UpdateFaults {
  // The chunk frame with this index in the transfer (0 = first) is lost.
  std::optional<std::uint32_t> lose_chunk;
  // Added to the detail of every acknowledgement.
  std::int32_t ack_skew = 0;
  // The next frame of an op gets this answer instead of being handled.
  std::map<std::uint8_t, std::pair<std::uint8_t, std::uint32_t>> refuse_next;
  // The image byte at this offset is flipped on arrival (the digest fails).
  std::optional<std::uint32_t> corrupt_byte;
  // Update frames are ignored, unanswered.
  bool silent = false;
  // Answers go out this long after the frame arrived.
  std::chrono::milliseconds answer_delay{0};
};

// What one chip holds, for tests.
struct ChipView {
  bool open = false;
  std::uint64_t received = 0;  // image bytes of the open update
  std::uint64_t chunks = 0;    // chunk frames of the open update handled
  std::optional<std::uint32_t> staged_length;
  bool on_probation = false;
  std::uint32_t value = 0;
};

class UpdateEngine {
 public:
  using Clock = std::chrono::steady_clock;

  UpdateEngine();
  ~UpdateEngine();
  UpdateEngine(const UpdateEngine&) = delete;
  UpdateEngine& operator=(const UpdateEngine&) = delete;

  std::vector<Bytes> handle(std::span<const std::uint8_t> payload, Clock::time_point now);
  // Reply to query 11: chip values and states, chip 1 when present.
  Bytes firmware_info_reply(Clock::time_point now) const;

  FirmwareConfig& config() { return config_; }
  UpdateFaults& faults() { return faults_; }
  ChipView chip(std::uint8_t index, Clock::time_point now) const;
  // A restart closes open updates; staged images and probation stay.
  void close_open_updates();

 private:
  struct Transfer;
  struct Chip {
    std::unique_ptr<Transfer> open;
    std::optional<std::uint32_t> staged_length;
    Clock::time_point probation_until{};
  };

  Bytes begin(std::uint8_t target, std::span<const std::uint8_t> body, Clock::time_point now);
  std::optional<Bytes> chunk(std::uint8_t target, std::span<const std::uint8_t> body);
  Bytes finish(std::uint8_t target);
  Bytes cancel(std::uint8_t target);
  Bytes activate(Clock::time_point now);
  bool any_on_probation(Clock::time_point now) const;
  std::uint32_t window() const;

  FirmwareConfig config_;
  UpdateFaults faults_;
  std::array<Chip, 2> chips_;
};

}  // namespace tavrin::sim
