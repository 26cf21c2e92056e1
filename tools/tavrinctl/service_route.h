// When tavrind holds the box, tavrinctl's commands go through it (so that
// `watch` in one shell and `press` in another both work); --direct refuses
// that and opens the box itself.
#pragma once

#include <optional>

#include "cli.h"

namespace tavrinctl {

// Runs the command through the service holding the box the context names,
// returning its exit code; nothing when no service holds that box (or
// --direct was given): the command then opens the box itself.
std::optional<int> route_through_service(const Context& ctx, const Command& command, Args args);

}  // namespace tavrinctl
