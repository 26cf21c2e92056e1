// Firmware update operations of a Device: staging an image on one of the
// box's two chips in acknowledged windows of chunks, activating what is
// staged, cancelling, and the box's firmware slot information.
//
// Every step is an update frame answered by an update-status frame; a
// refusal becomes UpdateFailed with the step's name and a reason derived
// from the box's status and detail, a missing answer Timeout.
//
// Device inherits these operations; they run on the calling thread and
// take no lock of their own. Concurrency: any thread may call them at any
// time. Answers for another step than the one awaited are set aside for it,
// so steps of different ops may wait at once; two stagings on one link at
// the same time are not coordinated.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

#include "types/firmware_info.h"
#include "types/update.h"
#include "util/result.h"

namespace tavrin {

class Device;

// How long each step waits for its answer.
struct UpdateTimings {
  std::chrono::milliseconds begin{20000};
  std::chrono::milliseconds ack{20000};
  std::chrono::milliseconds finish{20000};
  std::chrono::milliseconds cancel{20000};
  std::chrono::milliseconds activate{60000};
  // How long a staging waits for a chip on probation, and how often it asks.
  std::chrono::milliseconds confirm{55000};
  std::chrono::milliseconds confirm_poll{500};
};

// Called on the staging thread after each acknowledged window.
using UpdateProgressFn = std::function<void(const UpdateProgress&)>;

class DeviceUpdate {
 public:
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

 protected:
  DeviceUpdate() = default;

 private:
  const Device& self() const;
};

}  // namespace tavrin
