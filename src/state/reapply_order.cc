#include "state/reapply_order.h"

#include <algorithm>

namespace tavrin {

namespace {

bool includes(std::span<const ResendStep> steps, ResendStep step) {
  return std::find(steps.begin(), steps.end(), step) != steps.end();
}

template <class Item, class Send>
Status send_each(const std::vector<Item>& items, Send&& send) {
  for (const Item& item : items) {
    Status sent = send(item);
    if (!sent) return sent;
  }
  return {};
}

Status send_step(const ResendSnapshot& s, ResendStep step, ResendSink& sink) {
  switch (step) {
    case ResendStep::Releases:
      return send_each(s.releases, [&](Usage u) { return sink.send_release(u); });
    case ResendStep::Overrides:
      return send_each(s.overrides,
                       [&](const auto& o) { return sink.send_override(o.first, o.second); });
    case ResendStep::Locks:
      return send_each(s.locks, [&](const LockCommand& c) { return sink.send_lock(c); });
    case ResendStep::CatchTable:
      return send_each(s.catch_entries,
                       [&](const CatchFilter& e) { return sink.send_catch_entry(e); });
    case ResendStep::Rewrites:
      return send_each(s.rewrites, [&](const StoredRewrite& r) { return sink.send_rewrite(r); });
    case ResendStep::Transforms:
      return send_each(s.transforms,
                       [&](const StoredTransform& t) { return sink.send_transform(t); });
    case ResendStep::ClipConfig:
      return send_each(s.clip_config,
                       [&](const ClipConfigFrame& f) { return sink.send_clip_config(f); });
  }
  return {};
}

}  // namespace

// The clip configuration is the reapply's optional tail.
static_assert(kReapplyOrder.back() == ResendStep::ClipConfig);

std::span<const ResendStep> reapply_steps(bool with_clip_config) {
  const std::span<const ResendStep> all(kReapplyOrder);
  return with_clip_config ? all : all.first(all.size() - 1);
}

ResendSnapshot take_resend_snapshot(const DesiredState& state,
                                    std::span<const ResendStep> steps) {
  ResendSnapshot s;
  if (includes(steps, ResendStep::Releases)) s.releases = state.released();
  if (includes(steps, ResendStep::Overrides)) s.overrides = state.held();
  if (includes(steps, ResendStep::Locks)) s.locks = state.held_locks();
  if (includes(steps, ResendStep::CatchTable)) s.catch_entries = state.catch_table().entries();
  if (includes(steps, ResendStep::Rewrites)) s.rewrites = state.rewrites();
  if (includes(steps, ResendStep::Transforms)) s.transforms = state.transforms();
  if (includes(steps, ResendStep::ClipConfig)) s.clip_config = state.clip_config_frames();
  return s;
}

Status resend(const ResendSnapshot& snapshot, std::span<const ResendStep> steps,
              ResendSink& sink) {
  for (const ResendStep step : steps) {
    Status sent = send_step(snapshot, step, sink);
    if (!sent) return sent;
  }
  return {};
}

}  // namespace tavrin
