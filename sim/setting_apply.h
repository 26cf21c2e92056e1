// What the simulated box does with a setting frame (FrameType::Setting):
// the first byte names the option, the rest is its value, integers
// little-endian. The box answers nothing; its option replies and its
// version reply's name show the new values.
#pragma once

#include <cstdint>
#include <span>

#include "sim/box_config.h"

namespace tavrin::sim {

// Applies one setting to the config. A payload too short for its option,
// or naming no option the box knows, changes nothing.
void apply_setting(BoxConfig& config, std::span<const std::uint8_t> payload);

}  // namespace tavrin::sim
