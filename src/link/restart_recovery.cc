#include "link/restart_recovery.h"

#include "link/reapply.h"
#include "protocol/query_ids.h"
#include "protocol/resp.h"
#include "util/timings.h"

namespace tavrin::restart {

std::optional<Bytes> query(const KeepaliveCtx& ctx, std::uint8_t id) {
  const Instant deadline = deadline_after(kRecoveryQueryTimeout);
  Registration reg = ctx.pending->register_entry(*ctx.writer.seq, FrameType::Reply, id);
  const std::uint8_t payload[] = {id};
  if (!ctx.writer.write_with_seq(reg.seq, FrameType::Query, payload, deadline)) {
    ctx.pending->cancel(reg.seq, reg.id);
    return std::nullopt;
  }
  // Releasing the link closes the pending map, which ends this wait at once.
  auto reply = reg.reply.recv_until(deadline);
  if (!reply) {
    ctx.pending->cancel(reg.seq, reg.id);
    return std::nullopt;
  }
  return std::move(*reply);
}

std::optional<Stats> read_stats(const KeepaliveCtx& ctx) {
  auto reply = query(ctx, query_id::kStats);
  if (!reply) return std::nullopt;
  const std::optional<Resp> resp = parse_resp(*reply);
  if (const Stats* s = resp_as<Stats>(resp)) return *s;
  return std::nullopt;
}

std::optional<CloneState> clone_up(const KeepaliveCtx& ctx) {
  auto reply = query(ctx, query_id::kCaps);
  if (!reply) return std::nullopt;
  const std::optional<Resp> resp = parse_resp(*reply);
  if (!resp_as<Caps>(resp) || reply->size() < 4) return std::nullopt;
  return CloneState{(*reply)[3] != 0, (*reply)[1]};
}

std::optional<ClipStatus> read_clip_status(const KeepaliveCtx& ctx) {
  auto reply = query(ctx, query_id::kClipStatus);
  if (!reply) return std::nullopt;
  return ClipStatus::from_payload(*reply);
}

void read_ring(const KeepaliveCtx& ctx) {
  const std::uint64_t generation = ctx.desired->lock()->clip_generation();
  const std::uint64_t epoch = ctx.watch->epoch();
  const auto clip = read_clip_status(ctx);
  const auto stats = read_stats(ctx);
  if (!clip || !stats) return;
  const RestartWatchState watch = ctx.watch->state();
  if (watch.epoch != epoch || !watch.have_session || watch.session != stats->session) return;
  Locked<DesiredState> state(*ctx.desired);
  if (state->clip_generation() == generation) state->clip_note_held(clip->has_content());
}

StepResult step(const KeepaliveCtx& ctx, bool fresh) {
  const auto clone = clone_up(ctx);
  if (!clone || !clone->up) return StepResult::NotYet;
  if (clone->buttons != 0) ctx.desired->lock()->record_button_count(clone->buttons);

  const std::uint64_t epoch = ctx.watch->epoch();
  const auto stats = read_stats(ctx);
  if (!stats) return StepResult::NotYet;
  {
    MutexLock guard(ctx.reassert->mu);
    if (!reapply_locked(ctx.writer, *ctx.desired, true)) {
      return StepResult::NotYet;
    }
  }
  // The box must still be up, on the same session, after the reapply. Its
  // clip report says whether content the host believed held survived.
  const auto clone_after = clone_up(ctx);
  const std::uint64_t generation = ctx.desired->lock()->clip_generation();
  const auto clip = read_clip_status(ctx);
  const auto stats_after = read_stats(ctx);
  if (!clone_after || !clone_after->up || !stats_after || stats_after->session != stats->session) {
    return StepResult::NotYet;
  }
  if (clip) {
    // A clip command that went out meanwhile knows better than the report.
    Locked<DesiredState> state(*ctx.desired);
    if (state->clip_generation() == generation) state->clip_note_restart_report(*clip);
  }
  ctx.watch->note_session(stats->session);
  if (ctx.watch->take_booted() || !fresh) {
    ctx.writer.counters->restarts.fetch_add(1, std::memory_order_relaxed);
  }
  return ctx.watch->finish(epoch) ? StepResult::Done : StepResult::Rebooted;
}

Instant next_retry(Instant since, Instant now) {
  return now + (now - since < kQuickRetryPeriod ? kQuickRetry : kSlowRetry);
}

}  // namespace tavrin::restart
