// Matching a caller's box id against a listed box: the id may be the box's
// MAC address written with colons, dashes or no separators, in any case, or
// the USB serial number of its port, in any case.
//
// Pure functions; call them from any thread.
#pragma once

#include <string>
#include <string_view>

#include "types/box_info.h"

namespace tavrin {

// Only the id's ASCII letters and digits, in lower case.
std::string normalise_box_id(std::string_view id);

// True when `box` is the box `id` names (see above).
bool box_matches_id(const BoxInfo& box, std::string_view id);

}  // namespace tavrin
