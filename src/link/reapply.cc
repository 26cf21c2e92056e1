#include "link/reapply.h"

#include "protocol/caught_event.h"
#include "protocol/inject_payload.h"
#include "protocol/lock_payload.h"
#include "protocol/rewrite_payload.h"
#include "protocol/transform_payload.h"

namespace tavrin {

namespace {

// Writes each held item as the frame of the command that stored it. A
// best-effort sink reports every write as done, so the resend goes on past
// failures.
class FrameSink final : public ResendSink {
 public:
  FrameSink(const WriteCtx& writer, bool best_effort)
      : writer_(writer), best_effort_(best_effort) {}

  Status send_override(Usage usage, Action action) override {
    return write(FrameType::Inject, inject_payload(usage, action));
  }
  Status send_lock(const LockCommand& c) override {
    return write(FrameType::Lock, lock_payload(c.key, c.direction, c.scale));
  }
  Status send_catch_entry(const CatchFilter& entry) override {
    return write(FrameType::CatchEntry, catch_entry_payload(entry, CatchOp::Add));
  }
  Status send_rewrite(const StoredRewrite& rule) override {
    return write(FrameType::Rewrite, rewrite_add_payload(rule));
  }
  Status send_transform(const StoredTransform& t) override {
    return write(FrameType::Transform, transform_payload(t, true));
  }
  Status send_clip_config(const ClipConfigFrame& frame) override {
    return write(frame.first, frame.second);
  }

 private:
  template <class Payload>
  Status write(FrameType type, const Payload& payload) {
    Status sent = writer_.send(type, payload);
    return best_effort_ ? Status{} : sent;
  }

  const WriteCtx& writer_;
  const bool best_effort_;
};

Status resend_steps(const WriteCtx& writer, Guarded<DesiredState>& desired,
                    std::span<const ResendStep> steps, bool best_effort) {
  const ResendSnapshot snapshot = take_resend_snapshot(*desired.lock(), steps);
  FrameSink sink(writer, best_effort);
  return resend(snapshot, steps, sink);
}

}  // namespace

Status reapply_locked(const WriteCtx& writer, Guarded<DesiredState>& desired,
                      bool with_clip_config) {
  const auto steps = reapply_steps(with_clip_config);
  const ResendSnapshot snapshot = take_resend_snapshot(*desired.lock(), steps);
  FrameSink sink(writer, false);
  Status sent = resend(snapshot, steps, sink);
  // The releases went out on a working port: the box has them now, or the
  // port failed and the next reconnect sends its state again anyway.
  if (sent) desired.lock()->forget_released(snapshot.releases);
  return sent;
}

Status withdraw_unrecorded_locked(const WriteCtx& writer, Guarded<DesiredState>& desired) {
  const std::vector<LockCommand> passes = desired.lock()->lock_passes();
  if (Status s = writer.send(FrameType::CatchEntry, blanket_removal_payload()); !s) return s;
  if (Status s = writer.send(FrameType::Transform, kRemoveAllTransforms); !s) return s;
  if (Status s = writer.send(FrameType::Rewrite, kRemoveAllRewrites); !s) return s;
  FrameSink sink(writer, false);
  for (const LockCommand& c : passes) {
    if (Status s = sink.send_lock(c); !s) return s;
  }
  desired.lock()->forget_lock_passes(passes);
  return {};
}

void refresh_locked(const WriteCtx& writer, Guarded<DesiredState>& desired) {
  (void)resend_steps(writer, desired, kRefreshOrder, true);
}

}  // namespace tavrin
