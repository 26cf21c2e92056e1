// Device operations for descriptor and report patches: staged on the box
// one by one, then applied or cleared together. Kept beside Device as free
// functions so that each feature owns its header.
//
// Patches are not recorded on the host and a reconnect does not send them
// again. Applying and clearing may make the box present its clone anew, so
// both open the restart watch's fast-poll window before they send; applying
// is advanced control and needs the box's imperfect-clone opt-in, checked
// first (a refusal opens no window and sends nothing).
//
// Concurrency: any thread at any time; no reassert guard and no record.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "types/patch.h"
#include "util/result.h"

namespace tavrin {

// Sends the stage form; data over 507 bytes fails with PayloadTooLong and
// nothing is sent.
Status set_patch(const Device& device, const Patch& patch);
// Checks the opt-in, opens the fast-poll window, sends the apply byte.
Status apply_patch(const Device& device);
// Opens the fast-poll window and sends the clear byte; no opt-in needed.
Status clear_patch(const Device& device);
// The staged set (query id 14).
Result<PatchSet> query_patches(const Device& device);
// One staged patch (query id 15 with the index).
Result<Patch> query_patch_entry(const Device& device, std::uint8_t index);

}  // namespace tavrin
