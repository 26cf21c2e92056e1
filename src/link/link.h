// Link: the framed connection to one box.
//
// A Link is a shared handle: copies share one connection, and the last copy
// to go shuts it down (stop flag, then the reader and keepalive threads are
// joined). It writes frames for any number of threads, numbers them with the
// shared sequence byte, pairs replies with the queries waiting for them and
// runs the reader thread that routes everything the box sends.
//
// What the reader receives goes to each feature's own consumer: replies to
// the pending map, hellos to the restart watch, log lines to the log queue,
// update answers to the update inbox, caught events to the caught-frames
// slot (see FrameDispatch).
//
// Concurrency: every member may be called from any number of threads at
// once. The write lock covers exactly one transport write and is bounded by
// the writer's deadline; the reconnect and reassert locks are held across
// the writes of what they serialise; no other lock is held across a write
// or a reply wait. Lock order: link/lock_order.h.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "link/box_identity.h"
#include "link/caught_frames.h"
#include "link/catch_reg.h"
#include "link/correlation.h"
#include "link/counters.h"
#include "link/logs.h"
#include "link/port_access.h"
#include "link/session_notices.h"
#include "link/reassert_guard.h"
#include "link/restart_watch.h"
#include "link/stored_frames.h"
#include "util/timings.h"
#include "link/transfer.h"
#include "link/transport_slot.h"
#include "link/update_inbox.h"
#include "link/write.h"
#include "protocol/frame_type.h"
#include "state/desired_state.h"
#include "transport/transport.h"
#include "util/bytes.h"
#include "util/guarded.h"
#include "util/mutex.h"
#include "util/result.h"
#include "util/stop_flag.h"

namespace tavrin {

struct LinkInner;

// What a successful catch subscription hands its streams: the receiving
// side of its queue, its id and its dropped-event counter.
struct CatchSubscription {
  std::shared_ptr<CatchQueue> queue;
  std::uint64_t id = 0;
  std::shared_ptr<DroppedCounter> dropped;
};

class Link {
 public:
  // Builds the link and starts its reader and keepalive threads. Writes
  // nothing. Throws std::system_error / std::runtime_error when a thread
  // cannot be started (an internal fault for the C boundary).
  static Link from_transport(TransportPtr transport);

  // Writes a frame with the next sequence byte (0 included); no reply.
  Status send(FrameType type, std::span<const std::uint8_t> payload) const;
  // Writes one frame per payload, with consecutive sequence bytes, in one
  // write: a burst that leaves together (a firmware window) costs one
  // system call. The whole burst has the write timeout, so a caller keeps
  // bursts to a few kilobytes.
  Status send_burst(FrameType type, std::span<const Bytes> payloads) const;

  // Registers a pending query (query id = payload byte 0 expected back) and
  // writes the query frame; a failed write cancels the entry.
  Result<Registration> register_query_with(std::uint8_t query_id,
                                           std::span<const std::uint8_t> payload) const;

  // Waits for the reply of a registered query; a timeout or a closed
  // channel cancels the entry and gives Timeout. With register_query_with
  // it lets a caller have several queries in flight at once.
  Result<Bytes> await_reply(Registration& reg, std::chrono::milliseconds timeout) const;

  // Query [query_id]; the reply payload (byte 0 included) or Timeout.
  Result<Bytes> query_timeout(std::uint8_t query_id, std::chrono::milliseconds timeout) const;
  // Query [query_id, index] with the link's query timeout.
  Result<Bytes> query_indexed(std::uint8_t query_id, std::uint8_t index) const;
  // Query [9, option_id] with the link's query timeout.
  Result<Bytes> query_option(std::uint8_t option_id) const;

  // Control transfer: selector, setup packet in USB order, OUT data.
  // The box's status and data; status 252 for a reply under 2 bytes.
  Result<TransferResult> transfer(std::uint8_t selector, const std::array<std::uint8_t, 8>& setup,
                                  std::span<const std::uint8_t> data,
                                  std::chrono::milliseconds timeout) const;

  // 1 s for every link.
  std::chrono::milliseconds query_timeout_value() const { return kQueryTimeout; }

  CounterValues counters() const;

  // The log queue. Log streams keep this share; it outlives the link, and
  // once the link is gone its receivers drain it and then see it closed.
  std::shared_ptr<LogQueue> log_queue() const;

  // Firmware-update answers: the newest 64 the box sent, older ones dropped
  // and counted; and the answers set aside for a later step
  // (updates().stored()).
  UpdateInbox& updates() const;

  // Where the catch registry plugs in its consumer of caught frames.
  CaughtFrames& caught_frames() const;

  RestartWatch& restart_watch() const;

  // Set when the link's last share goes; callers pacing a wait of their own
  // wait on it so that the wait ends with the link.
  const StopSignal& stop_signal() const;

  // The desired state with the desired-state lock held until the returned
  // value goes: for one expression (link.desired()->member()). Never keep
  // it across a frame write or a reply wait.
  Locked<DesiredState> desired() const;
  // The guarded record, for a Locked<DesiredState> declared by the caller.
  Guarded<DesiredState>& desired_state() const;

  void set_identity(BoxIdentity identity) const;
  std::optional<BoxIdentity> identity() const;

  // One reconnect attempt, no retry: the old port is taken out of use, the
  // box found again by its identity, probed, swapped in and given its
  // state again (see link/reconnect.h).
  Status reconnect() const;
  // Sends the desired state again, without the clip configuration, under
  // the reassert guard. The record is not changed.
  Status reapply() const;
  // Replaces how a reconnect scans for and opens ports (tests).
  void set_port_access(PortAccess ports) const;
  // A new subscriber queue of session notices (disconnects, reconnects,
  // restarts, restorations). It does not keep the link alive.
  std::shared_ptr<NoticeQueue> session_notices() const;

  // The reassert lock: it serialises everything that changes what the box
  // holds. Change the desired state only while holding it, through
  // change_held (link/held_change.h); the release of its guard wakes the
  // keepalive thread, which sleeps while nothing is held. Take it as
  //   const ReassertGuard guard(link.reassert_lock());
  // so that the thread-safety analysis sees it held.
  ReassertLock& reassert_lock() const;
  // The same guard, returned held (tests; the analysis cannot follow it).
  ReassertGuard reassert_guard() const;

  // Pieces for the reconnect and the keepalive thread.
  TransportSlot& transport_slot() const;
  WriteCtx writer() const;

  // Queries and transfers waiting for their replies now.
  std::size_t pending_count() const;

  // ---- catch subscriptions (catch.cc) ----
  // Each takes the reassert guard itself except catch_disconnect_all_locked,
  // whose caller (the reset) holds it.

  // Adds a subscription with these (checked, collapsed) filters and brings
  // the box's catch table to the new merged table. CatchTableFull (nothing
  // sent, nothing recorded) when it would need more than 32 entries; a
  // failed write rolls the subscription back and returns the write's error.
  Result<CatchSubscription> catch_subscribe(FilterSet filters) const;
  // Ends the subscription and sends the table change; write errors are
  // discarded. Its streams drain what is queued, then see the end.
  void catch_unsubscribe(std::uint64_t id) const;
  // Ends every subscription, empties the recorded table and sends one
  // blanket removal (write errors discarded).
  void catch_disconnect_all_locked() const REQUIRES(reassert_lock().mu);
  // The merged table of the live subscriptions.
  FilterSet catch_effective() const;
  // Caught-event frames dropped because they did not decode.
  std::uint64_t malformed_caught_frames() const;

  bool operator==(const Link& other) const { return inner_ == other.inner_; }

  // A reference that does not keep the link alive: lock() gives a Link
  // while another copy still exists, else nothing.
  class Weak {
   public:
    std::optional<Link> lock() const;
    bool expired() const { return inner_.expired(); }

   private:
    friend class Link;
    std::weak_ptr<LinkInner> inner_;
  };
  Weak weak() const;

 private:
  explicit Link(std::shared_ptr<LinkInner> inner) : inner_(std::move(inner)) {}

  Result<Bytes> query_payload(std::span<const std::uint8_t> payload,
                              std::chrono::milliseconds timeout) const;

  std::shared_ptr<LinkInner> inner_;
};

}  // namespace tavrin
