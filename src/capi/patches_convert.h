// Conversions between TavrinPatch / TavrinPatchSet and the core's patches.
#pragma once

#include <optional>

#include "tavrin.h"
#include "types/patch.h"

namespace tavrin::capi {

// A patch of section 0 to 4 with the first min(data_len, 512) data bytes;
// nothing for a section above 4.
std::optional<Patch> patch_from_c(const TavrinPatch& record);
// Writes every field but the reserved byte, which is left as it was; the
// length is capped at 512 and the data past it zeroed.
void write_patch(const Patch& patch, TavrinPatch& out);
// The first 16 entries in reply order; the rest of the record zero.
TavrinPatchSet patch_set_to_c(const PatchSet& set);

}  // namespace tavrin::capi
