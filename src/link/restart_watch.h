// RestartWatch: the evidence that the box has restarted, and the fast-poll
// window some commands open.
//
// Concurrency: the reader thread (hellos, replies), the keepalive thread
// (recovery), the reconnect and caller threads (fast-poll window, session
// record) all use one watch at once. The watch mutex is held only while
// fields are read or written, never across a write, a wait or a sleep, and
// never together with another lock of the link. Whatever the keepalive
// thread must act on (a flagged restart, an opened fast-poll window) pokes
// its wakeup, so that thread can sleep until then.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "util/deadline.h"
#include "util/mutex.h"
#include "util/wakeup.h"

namespace tavrin {

class TransportSlot;

// A copy of the watch's fields.
struct RestartWatchState {
  // End of the fast-poll window.
  std::optional<Instant> until;
  // Box boots noticed through hellos.
  std::uint64_t epoch = 0;
  bool have_session = false;
  std::uint16_t session = 0;
  // The box answered a query since the last restart was flagged.
  bool seen = false;
  // A restart was flagged and its recovery has not finished.
  bool pending = false;
  // A hello flagged a new restart; the keepalive thread has not taken it.
  bool booted_hint = false;
  // A hello arrived while a recovery was pending.
  bool booted = false;
};

class RestartWatch {
 public:
  // `keepalive` is poked whenever the keepalive thread has something new
  // to look at.
  explicit RestartWatch(std::shared_ptr<Wakeup> keepalive = std::make_shared<Wakeup>())
      : keepalive_(std::move(keepalive)) {}

  const std::shared_ptr<Wakeup>& keepalive_wakeup() const { return keepalive_; }

  // The reader saw a reply (not a hello).
  void mark_seen();
  // Handles a hello: a version report the box sends unasked when it boots.
  // A protocol version other than ours marks the slot incompatible; ours
  // clears the marker and, when the box had answered before (or had sent a
  // hello of another version), flags a restart.
  void note_hello(std::span<const std::uint8_t> payload, TransportSlot& slot);
  void note_session(std::uint16_t session);
  // True when a session was recorded and `session` is another one (the
  // box restarted since). Records nothing.
  bool session_differs(std::uint16_t session) const;
  // Stores `session` as the last one seen; when another one was recorded
  // before, flags a restart (sets pending) and returns true.
  bool check_session(std::uint16_t session);
  // Returns `booted` and clears it.
  bool take_booted();
  // Clears `pending` and returns true if no boot was noticed since `epoch`
  // was read; otherwise changes nothing and returns false.
  bool finish(std::uint64_t epoch);
  // Moves the end of the fast-poll window to `now` + 5 s.
  void open_fast_poll(Instant now = SteadyClock::now());
  // True while the fast-poll window is open at `now`.
  bool fast_polling(Instant now = SteadyClock::now()) const;
  // Takes `booted_hint`: when it was set, clears it, sets `pending` and
  // returns true.
  bool take_booted_hint();
  // A reconnect found that the box restarted while it was away.
  void flag_boot_during_reconnect();
  std::uint64_t epoch() const;
  RestartWatchState state() const;

 private:
  mutable Mutex mu_;
  RestartWatchState s_ GUARDED_BY(mu_);
  const std::shared_ptr<Wakeup> keepalive_;
};

}  // namespace tavrin
