// Firmware update of a Device, the types its operations take: staging an image on one of the
// box's two chips in acknowledged windows of chunks, activating what is
// staged, cancelling, and the box's firmware slot information.
//
// Every step is an update frame answered by an update-status frame; a
// refusal becomes UpdateFailed with the step's name and a reason derived
// from the box's status and detail, a missing answer Timeout.
//
// The operations are Device members (device/device.h, defined in
// update.cc); they run on the calling thread and take no lock of their
// own. Concurrency: any thread may call them at any time. Answers for another step than the one awaited are set aside for it,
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
#include "util/timings.h"

namespace tavrin {

// How long each step waits for its answer.
struct UpdateTimings {
  std::chrono::milliseconds begin = kUpdateStepTimeout;
  std::chrono::milliseconds ack = kUpdateStepTimeout;
  std::chrono::milliseconds finish = kUpdateStepTimeout;
  std::chrono::milliseconds cancel = kUpdateStepTimeout;
  std::chrono::milliseconds activate = kUpdateActivateTimeout;
  // How long a staging waits for a chip on probation, and how often it asks.
  std::chrono::milliseconds confirm = kUpdateConfirmTimeout;
  std::chrono::milliseconds confirm_poll = kUpdateConfirmPoll;
};

// Called on the staging thread after each acknowledged window.
using UpdateProgressFn = std::function<void(const UpdateProgress&)>;


}  // namespace tavrin
