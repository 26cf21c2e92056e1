#include "link/link.h"

#include <utility>

#include "link/frame_dispatch.h"
#include "link/catch_delivery.h"
#include "link/keepalive.h"
#include "link/link_inner.h"
#include "link/reader.h"
#include "link/reapply.h"
#include "link/reconnect.h"
#include "link/reply_routes.h"
#include "protocol/query_ids.h"

namespace tavrin {

namespace {

// Each feature registers the consumer of its frame types.
std::shared_ptr<const FrameDispatch> build_dispatch(const LinkInner& inner) {
  auto dispatch = std::make_shared<FrameDispatch>();
  install_reply_routes(*dispatch, inner.pending, inner.watch, inner.slot);
  logs::install(*dispatch, inner.logs);
  UpdateInbox::install(*dispatch, inner.updates, inner.watch);
  CaughtFrames::install(*dispatch, inner.caught);
  return dispatch;
}

}  // namespace

LinkInner::LinkInner(TransportPtr transport)
    : slot(std::make_shared<TransportSlot>(std::move(transport))) {}

LinkInner::~LinkInner() {
  stop->request_stop();
  pending->close();
  keepalive_wakeup->poke();
  if (const TransportPtr t = slot->current()) t->interrupt_read();
  if (reader.joinable()) reader.join();
  if (keepalive.joinable()) keepalive.join();
  logs->close();
  updates->close();
  notices->close();
}

Link Link::from_transport(TransportPtr transport) {
  auto inner = std::make_shared<LinkInner>(std::move(transport));
  // Caught events go to the catch registry: decoded as their frames come,
  // queued together after each read (one lock and one wake-up per
  // subscription rather than per event).
  inner->caught->set([catches = inner->catches](FrameType type, const Bytes& payload) {
    deliver_event(*catches, type, payload);
  });
  // The reader runs the reconnect itself when its read fails.
  auto on_read_failure = [ctx = inner->reconnect_ctx()](const StopSignal&,
                                                        std::uint64_t failed_generation) {
    auto_reconnect(ctx, failed_generation);
  };
  inner->reader = spawn_reader(ReaderCtx{inner->slot, inner->counters, build_dispatch(*inner),
                                         inner->stop, std::move(on_read_failure),
                                         [catches = inner->catches] { deliver_batch(*catches); }});
  // Should this throw, `inner` goes and its destructor joins the reader.
  inner->keepalive = spawn_keepalive(KeepaliveCtx{inner->writer(), inner->pending, inner->watch,
                                                  inner->reassert, inner->desired, inner->stop,
                                                  inner->keepalive_wakeup, inner->notices,
                                                  kKeepaliveCadence});
  return Link(std::move(inner));
}

Status Link::send(FrameType type, std::span<const std::uint8_t> payload) const {
  return inner_->write_with_seq(inner_->seq->fetch_add(1, std::memory_order_relaxed), type,
                                payload);
}

Status Link::send_burst(FrameType type, std::span<const Bytes> payloads) const {
  return write_frames(*inner_->slot, *inner_->write_lock, *inner_->counters, *inner_->seq, type,
                      payloads, deadline_after(kWriteTimeout));
}

Result<Registration> Link::register_query_with(std::uint8_t query_id,
                                               std::span<const std::uint8_t> payload) const {
  auto& pending = *inner_->pending;
  Registration reg = pending.register_entry(*inner_->seq, FrameType::Reply, query_id);
  const Status written = inner_->write_with_seq(reg.seq, FrameType::Query, payload);
  if (!written) {
    pending.cancel(reg.seq, reg.id);
    return written.error();
  }
  return reg;
}

Result<Bytes> Link::await_reply(Registration& reg, std::chrono::milliseconds timeout) const {
  auto reply = reg.reply.recv_for(timeout);
  if (reply) return std::move(*reply);
  inner_->pending->cancel(reg.seq, reg.id);
  return Error::timeout();
}

// The write shares the query's deadline: a box that stops reading makes the
// query fail by its timeout, not later.
Result<Bytes> Link::query_payload(std::span<const std::uint8_t> payload,
                                  std::chrono::milliseconds timeout) const {
  const Instant deadline = deadline_after(timeout);
  auto& pending = *inner_->pending;
  Registration reg = pending.register_entry(*inner_->seq, FrameType::Reply, payload[0]);
  const Status written =
      inner_->write_with_seq(reg.seq, FrameType::Query, payload, deadline);
  if (!written) {
    pending.cancel(reg.seq, reg.id);
    return written.error();
  }
  auto reply = reg.reply.recv_until(deadline);
  if (reply) return std::move(*reply);
  pending.cancel(reg.seq, reg.id);
  return Error::timeout();
}

Result<Bytes> Link::query_timeout(std::uint8_t query_id, std::chrono::milliseconds timeout) const {
  const std::uint8_t payload[] = {query_id};
  return query_payload(payload, timeout);
}

Result<Bytes> Link::query_indexed(std::uint8_t query_id, std::uint8_t index) const {
  const std::uint8_t payload[] = {query_id, index};
  return query_payload(payload, kQueryTimeout);
}

Result<Bytes> Link::query_option(std::uint8_t option_id) const {
  const std::uint8_t payload[] = {query_id::kOption, option_id};
  return query_payload(payload, kQueryTimeout);
}

Result<TransferResult> Link::transfer(std::uint8_t selector,
                                      const std::array<std::uint8_t, 8>& setup,
                                      std::span<const std::uint8_t> data,
                                      std::chrono::milliseconds timeout) const {
  const Instant deadline = deadline_after(timeout);
  auto& pending = *inner_->pending;
  Registration reg = pending.register_entry(*inner_->seq, FrameType::TransferReply, selector);
  const Bytes payload = transfer_payload(selector, setup, data);
  const Status written =
      inner_->write_with_seq(reg.seq, FrameType::Transfer, payload, deadline);
  if (!written) {
    pending.cancel(reg.seq, reg.id);
    return written.error();
  }
  auto reply = reg.reply.recv_until(deadline);
  if (!reply) {
    pending.cancel(reg.seq, reg.id);
    return Error::timeout();
  }
  return transfer_result_from_reply(*reply);
}

CounterValues Link::counters() const { return inner_->counters->values(); }

std::shared_ptr<LogQueue> Link::log_queue() const { return inner_->logs; }

UpdateInbox& Link::updates() const { return *inner_->updates; }

CaughtFrames& Link::caught_frames() const { return *inner_->caught; }

RestartWatch& Link::restart_watch() const { return *inner_->watch; }

const StopSignal& Link::stop_signal() const { return *inner_->stop; }

Locked<DesiredState> Link::desired() const { return inner_->desired->lock(); }

Guarded<DesiredState>& Link::desired_state() const { return *inner_->desired; }

void Link::set_identity(BoxIdentity identity) const { *inner_->identity->lock() = std::move(identity); }

std::optional<BoxIdentity> Link::identity() const { return *inner_->identity->lock(); }

Status Link::reconnect() const { return tavrin::reconnect(inner_->reconnect_ctx()); }

Status Link::reapply() const {
  const ReassertGuard guard(reassert_lock());
  return reapply_locked(inner_->writer(), *inner_->desired, false);
}

void Link::set_port_access(PortAccess ports) const { *inner_->ports->lock() = std::move(ports); }

std::shared_ptr<NoticeQueue> Link::session_notices() const { return inner_->notices->subscribe(); }

ReassertLock& Link::reassert_lock() const { return *inner_->reassert; }

ReassertGuard Link::reassert_guard() const {
  return ReassertGuard(*inner_->reassert);
}

Link::Weak Link::weak() const {
  Weak w;
  w.inner_ = inner_;
  return w;
}

std::optional<Link> Link::Weak::lock() const {
  if (auto inner = inner_.lock()) return Link(std::move(inner));
  return std::nullopt;
}

TransportSlot& Link::transport_slot() const { return *inner_->slot; }

WriteCtx Link::writer() const { return inner_->writer(); }

std::size_t Link::pending_count() const { return inner_->pending->size(); }

}  // namespace tavrin
