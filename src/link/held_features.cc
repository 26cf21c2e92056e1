#include "link/held_features.h"

#include <array>

#include "protocol/inject_payload.h"
#include "protocol/lock_payload.h"

namespace tavrin {

namespace {

template <std::size_t N>
Bytes to_bytes(const std::array<std::uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

// One usage injection frame per override, in (class, id) order.
void override_frames(const DesiredState& state, std::vector<OutFrame>& out) {
  for (const auto& [usage, action] : state.held()) {
    out.push_back({FrameType::Inject, to_bytes(inject_payload(usage, action))});
  }
}

// One lock frame per lock command, in held_locks order.
void lock_frames(const DesiredState& state, std::vector<OutFrame>& out) {
  for (const LockCommand& c : state.held_locks()) {
    out.push_back({FrameType::Lock, to_bytes(lock_payload(c.key, c.direction, c.scale))});
  }
}

// The catch table (one catch-entry frame per entry), the rewrite rules (one
// rule-add frame per rule), the transforms (one transform-add frame each)
// and the clip configuration plug in here as their features bring their
// records and payload builders into the desired state.
constexpr std::array<HeldFeature, 6> kHeldFeatures{{
    {HeldKind::Overrides, false, &override_frames},
    {HeldKind::Locks, false, &lock_frames},
    {HeldKind::CatchTable, true, nullptr},
    {HeldKind::Rewrites, true, nullptr},
    {HeldKind::Transforms, true, nullptr},
    {HeldKind::ClipConfig, false, nullptr},
}};

bool in_scope(const HeldFeature& f, HeldScope scope) {
  switch (scope) {
    case HeldScope::WithoutClip: return f.kind != HeldKind::ClipConfig;
    case HeldScope::WithClip: return true;
    case HeldScope::Refresh: return f.refreshed;
  }
  return false;
}

}  // namespace

std::span<const HeldFeature> held_features() { return kHeldFeatures; }

std::vector<OutFrame> held_frames(const DesiredState& state, HeldScope scope) {
  std::vector<OutFrame> out;
  for (const HeldFeature& f : kHeldFeatures) {
    if (f.frames && in_scope(f, scope)) f.frames(state, out);
  }
  return out;
}

}  // namespace tavrin
