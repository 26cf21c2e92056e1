#include "link/link.h"

#include <utility>

#include "link/catch_delivery.h"
#include "link/keepalive.h"
#include "link/link_inner.h"
#include "link/reader.h"

namespace tavrin {

LinkInner::LinkInner(TransportPtr transport)
    : slot(std::make_shared<TransportSlot>(std::move(transport))) {}

LinkInner::~LinkInner() {
  stop->store(true, std::memory_order_release);
  if (const TransportPtr t = slot->current()) t->interrupt_read();
  if (reader.joinable()) reader.join();
  if (keepalive.joinable()) keepalive.join();
  logs->close();
  incoming->close();
}

Link Link::from_transport(TransportPtr transport) {
  auto inner = std::make_shared<LinkInner>(std::move(transport));
  inner->reader = spawn_reader(ReaderCtx{inner->slot, inner->counters, inner->pending,
                                         inner->watch, inner->logs, inner->incoming,
                                         inner->stop, {},
                                         [catches = inner->catches](FrameType type,
                                                                    const Bytes& payload) {
                                           deliver_event(*catches, type, payload);
                                         },
                                         [catches = inner->catches] { wake_receivers(*catches); }});
  // Should this throw, `inner` goes and its destructor joins the reader.
  inner->keepalive = spawn_keepalive(KeepaliveCtx{inner->writer(), inner->pending, inner->watch,
                                                  inner->reassert, inner->stop,
                                                  kKeepaliveCadence});
  return Link(std::move(inner));
}

Status Link::send(FrameType type, std::span<const std::uint8_t> payload) const {
  return inner_->writer().send(type, payload);
}

Result<Registration> Link::register_query_with(std::uint8_t query_id,
                                               std::span<const std::uint8_t> payload) const {
  auto& pending = *inner_->pending;
  Registration reg = pending.register_entry(*inner_->seq, FrameType::Reply, query_id);
  const Status written = inner_->writer().write_with_seq(reg.seq, FrameType::Query, payload);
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

Result<Bytes> Link::query_payload(std::span<const std::uint8_t> payload,
                                  std::chrono::milliseconds timeout) const {
  auto reg = register_query_with(payload[0], payload);
  if (!reg) return std::move(reg).error();
  return await_reply(*reg, timeout);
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
  const std::uint8_t payload[] = {kOptionQueryId, option_id};
  return query_payload(payload, kQueryTimeout);
}

Result<TransferResult> Link::transfer(std::uint8_t selector,
                                      const std::array<std::uint8_t, 8>& setup,
                                      std::span<const std::uint8_t> data,
                                      std::chrono::milliseconds timeout) const {
  auto& pending = *inner_->pending;
  Registration reg = pending.register_entry(*inner_->seq, FrameType::TransferReply, selector);
  const Bytes payload = transfer_payload(selector, setup, data);
  const Status written = inner_->writer().write_with_seq(reg.seq, FrameType::Transfer, payload);
  if (!written) {
    pending.cancel(reg.seq, reg.id);
    return written.error();
  }
  auto reply = await_reply(reg, timeout);
  if (!reply) return std::move(reply).error();
  return transfer_result_from_reply(*reply);
}

CounterValues Link::counters() const { return inner_->counters->values(); }

Counters& Link::counter_cells() const { return *inner_->counters; }

std::shared_ptr<LogQueue> Link::log_queue() const { return inner_->logs; }

Channel<Bytes>& Link::incoming() const { return *inner_->incoming; }

void Link::hold_update(Bytes payload) const { inner_->stored->hold(std::move(payload)); }

StoredFrames& Link::stored_frames() const { return *inner_->stored; }

RestartWatch& Link::restart_watch() const { return *inner_->watch; }

Locked<DesiredState> Link::desired() const { return inner_->desired->lock(); }

std::shared_ptr<Guarded<DesiredState>> Link::desired_cell() const { return inner_->desired; }

void Link::set_identity(BoxIdentity identity) const {
  std::lock_guard lock(inner_->identity_lock);
  inner_->identity = std::move(identity);
}

std::optional<BoxIdentity> Link::identity() const {
  std::lock_guard lock(inner_->identity_lock);
  return inner_->identity;
}

std::unique_lock<std::mutex> Link::reassert_guard() const {
  return std::unique_lock<std::mutex>(*inner_->reassert);
}

TransportSlot& Link::transport_slot() const { return *inner_->slot; }

WriteCtx Link::writer() const { return inner_->writer(); }

std::shared_ptr<PendingMap> Link::pending_map() const { return inner_->pending; }

std::shared_ptr<std::mutex> Link::reconnect_lock() const { return inner_->reconnect_lock; }

std::size_t Link::pending_count() const { return inner_->pending->size(); }

}  // namespace tavrin
