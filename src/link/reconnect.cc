#include "link/reconnect.h"

#include <algorithm>

#include "link/probe.h"
#include "link/reapply.h"
#include "protocol/query_ids.h"
#include "protocol/resp.h"
#include "transport/disconnected.h"
#include "types/clip_status.h"
#include "types/stats.h"

namespace tavrin {

namespace {

bool is_placeholder(const TransportPtr& t) {
  return t == nullptr || dynamic_cast<const Disconnected*>(t.get()) != nullptr;
}

// Puts the placeholder in the slot and fails the transport it replaces:
// the reader wakes from its read, writers waiting on it give up, and the
// old port closes once the last of them lets its share go.
std::shared_ptr<Disconnected> take_port_out(const ReconnectCtx& ctx) {
  auto placeholder = std::make_shared<Disconnected>();
  TransportPtr old = ctx.writer.slot->current();
  ctx.writer.slot->swap(placeholder);
  if (!is_placeholder(old)) {
    old->abort();
    ctx.notices->publish(SessionEvent::Disconnected, *ctx.writer.counters);
  }
  return placeholder;
}

std::optional<std::string> serial_of(const std::optional<BoxIdentity>& identity) {
  return identity ? identity->serial : std::nullopt;
}

// What probing one candidate concluded.
enum class Verdict { Accept, Reject };

struct VersionCheck {
  Verdict verdict = Verdict::Reject;
  // A protocol version other than ours that the candidate reported.
  std::optional<std::uint8_t> foreign_proto;
};

VersionCheck check_version(const ProbeAnswer& answer, const std::optional<BoxIdentity>& identity) {
  const std::optional<Resp> resp =
      answer.reply ? parse_resp(*answer.reply) : std::optional<Resp>{};
  const Version* v = resp_as<Version>(resp);
  if (identity) {
    if (!v || v->mac != identity->mac) return {};
  } else if (!v) {
    return {Verdict::Accept, {}};
  }
  if (v->proto != kProtocolVersion) return {Verdict::Reject, v->proto};
  return {Verdict::Accept, {}};
}

void record_probed_caps(const ReconnectCtx& ctx, const ProbeAnswer& answer) {
  if (!answer.reply) return;
  const std::optional<Resp> resp = parse_resp(*answer.reply);
  if (const Caps* c = resp_as<Caps>(resp); c && c->buttons != 0) {
    ctx.desired->lock()->record_button_count(c->buttons);
  }
}

// The clip report a probe got, decoded as both its status and its
// configuration; a report that does not decode as both is no answer.
struct ClipReport {
  ClipStatus status;
  ClipSettings settings;
};

std::optional<ClipReport> decode_clip_report(const ProbeAnswer& answer) {
  if (!answer.reply) return std::nullopt;
  auto status = ClipStatus::from_payload(*answer.reply);
  auto settings = ClipSettings::from_payload(*answer.reply);
  if (!status || !settings) return std::nullopt;
  return ClipReport{std::move(*status), std::move(*settings)};
}

// Whether the box behind a candidate restarted while it was away although
// no hello reached us (its hello went out while it was unplugged): its
// session number differs from the one last recorded. A box that does not
// answer, or a session never recorded, tells nothing.
bool restarted_unseen(const ReconnectCtx& ctx, Transport& transport, bool& hello_seen) {
  const ProbeAnswer answer = probe(transport, query_id::kStats, hello_seen);
  if (!answer.reply) return false;
  const std::optional<Resp> resp = parse_resp(*answer.reply);
  const Stats* stats = resp_as<Stats>(resp);
  return stats != nullptr && ctx.watch->session_differs(stats->session);
}

// The candidate passed its probes: its transport goes into the slot and
// the box gets its state again (or, when it restarted while away, the
// restart recovery is told to give it everything, clip included).
Status adopt_transport(const ReconnectCtx& ctx, TransportPtr transport, bool hello_seen) {
  MutexLock guard(ctx.reassert->mu);
  // A box that restarted while away holds nothing: the host's record, clip
  // configuration included, is what it must get, so its (empty) clip
  // report is never taken over. Only a box on the session last recorded
  // has its clip report read and adopted.
  bool restarted = hello_seen || restarted_unseen(ctx, *transport, hello_seen);
  std::optional<ClipReport> clip;
  if (!restarted) clip = decode_clip_report(probe(*transport, query_id::kClipStatus, hello_seen));
  restarted = restarted || hello_seen;
  ctx.writer.slot->swap(std::move(transport));
  ctx.updates->clear();
  ctx.writer.counters->reconnects.fetch_add(1, std::memory_order_relaxed);
  ctx.notices->publish(SessionEvent::Reconnected, *ctx.writer.counters);
  if (restarted) {
    ctx.watch->flag_boot_during_reconnect();
    return {};
  }
  if (clip) ctx.desired->lock()->clip_adopt(clip->status, clip->settings);
  // The box kept its state: removals sent while it was away, or lost with
  // the old port, are made good before the record is sent again.
  Status reapplied = withdraw_unrecorded_locked(ctx.writer, *ctx.desired);
  if (reapplied) reapplied = reapply_locked(ctx.writer, *ctx.desired, false);
  ctx.notices->publish(reapplied ? SessionEvent::StateRestored : SessionEvent::RecoveryFailed,
                       *ctx.writer.counters);
  return reapplied;
}

Status try_candidates(const ReconnectCtx& ctx, const PortAccess& ports,
                      const std::vector<PortInfo>& candidates,
                      const std::optional<BoxIdentity>& identity) {
  std::optional<std::uint8_t> foreign_proto;
  for (const PortInfo& port : candidates) {
    if (ctx.stop->stopped()) break;
    // Another device's port gets this one probe until it comes back anew.
    if (foreign_port(port, serial_of(identity))) ctx.probed->lock()->note_probed(port);
    auto opened = ports.open(port.path);
    if (!opened) continue;
    TransportPtr transport = std::move(*opened);
    // Releasing the link fails the port being probed, which ends the probe
    // at once instead of after its 1.2 s.
    const StopSignal::Hook end_probe = ctx.stop->on_stop([transport] { transport->abort(); });
    bool hello_seen = false;
    const VersionCheck check = check_version(probe(*transport, query_id::kVersion, hello_seen),
                                             identity);
    if (check.foreign_proto) foreign_proto = check.foreign_proto;
    if (check.verdict == Verdict::Reject) continue;
    record_probed_caps(ctx, probe(*transport, query_id::kCaps, hello_seen));
    // A probe cut short by the stop reads as a silent box, which would pass.
    if (ctx.stop->stopped()) break;
    return adopt_transport(ctx, std::move(transport), hello_seen);
  }
  if (ctx.stop->stopped()) return Error::io("link closed while reconnecting");
  if (foreign_proto) return Error::protocol_version(*foreign_proto);
  return Error::not_found();
}

// Leaves out the ports of other devices already probed in their current
// appearance; `scanned` is the whole scan, which tells which ports went away.
std::vector<PortInfo> without_probed_foreign(const ReconnectCtx& ctx,
                                             const std::vector<PortInfo>& scanned,
                                             std::vector<PortInfo> candidates,
                                             const std::optional<std::string>& serial) {
  Locked<ProbedPorts> probed(*ctx.probed);
  probed->forget_gone(scanned);
  std::erase_if(candidates,
                [&](const PortInfo& port) { return foreign_port(port, serial) && probed->probed(port); });
  return candidates;
}

bool someone_else_reconnected(const ReconnectCtx& ctx, std::optional<std::uint64_t> failed) {
  if (!failed) return false;
  auto [transport, generation] = ctx.writer.slot->current_with_generation();
  return generation != *failed && !is_placeholder(transport);
}

}  // namespace

std::vector<PortInfo> reconnect_candidates(const std::vector<PortInfo>& scanned,
                                           const std::optional<BoxIdentity>& identity) {
  if (!identity) return scanned;
  std::vector<PortInfo> same;
  std::ranges::copy_if(scanned, std::back_inserter(same),
                       [&](const PortInfo& p) { return p.serial == identity->serial; });
  return same.empty() ? scanned : same;
}

Status reconnect(const ReconnectCtx& ctx, std::optional<std::uint64_t> failed_generation) {
  MutexLock attempt(ctx.reconnect_lock->mu);
  if (someone_else_reconnected(ctx, failed_generation)) return {};
  const std::optional<BoxIdentity> identity = *ctx.identity->lock();
  const PortAccess ports = *ctx.ports->lock();
  const std::vector<PortInfo> scanned = ports.scan();
  const std::vector<PortInfo> candidates = without_probed_foreign(
      ctx, scanned, reconnect_candidates(scanned, identity), serial_of(identity));
  if (candidates.empty()) return Error::not_found();

  const std::shared_ptr<Disconnected> placeholder = take_port_out(ctx);
  // Gives the old port time to close (its last share goes with the reader's
  // read) and a re-enumerating bridge time to settle.
  if (!ctx.stop->wait_for(kReconnectSettle)) return Error::io("link closed while reconnecting");
  Status result = try_candidates(ctx, ports, candidates, identity);
  if (!result && ctx.writer.slot->current() == placeholder) {
    // Nobody reads the placeholder by itself: failing it sends the reader
    // (when it is not already reconnecting) into its reconnect loop, so a
    // caller's failed attempt is retried like a lost port.
    placeholder->abort();
  }
  return result;
}

void auto_reconnect(const ReconnectCtx& ctx, std::uint64_t failed_generation) {
  {
    MutexLock attempt(ctx.reconnect_lock->mu);
    if (someone_else_reconnected(ctx, failed_generation)) return;
    // Commands fail with "reconnecting" from now on, not with the lost
    // port's own error.
    if (!is_placeholder(ctx.writer.slot->current())) take_port_out(ctx);
    failed_generation = ctx.writer.slot->generation();
  }
  std::chrono::milliseconds pause = kReconnectBackoffFirst;
  while (!ctx.stop->stopped()) {
    if (reconnect(ctx, failed_generation)) return;
    // A failed attempt may have left a new port in place (its reapply
    // failed); the next attempt replaces it rather than taking it for
    // someone else's success.
    failed_generation = ctx.writer.slot->generation();
    if (!ctx.stop->wait_for(pause)) return;
    pause = std::min(pause * 2, kReconnectBackoffMax);
  }
}

}  // namespace tavrin
