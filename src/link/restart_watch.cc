#include "link/restart_watch.h"

#include <utility>

#include "error/error.h"
#include "link/hello.h"
#include "link/transport_slot.h"
#include "util/timings.h"

namespace tavrin {

void RestartWatch::mark_seen() {
  MutexLock lock(mu_);
  s_.seen = true;
}

void RestartWatch::note_hello(std::span<const std::uint8_t> payload, TransportSlot& slot) {
  const auto version = hello_protocol_version(payload);
  if (!version) return;
  if (*version != kProtocolVersion) {
    slot.mark_incompatible(*version);
    return;
  }
  // The slot lock and the watch mutex are taken one after the other.
  const bool was_incompatible = slot.take_incompatible().has_value();
  bool flagged = false;
  {
    MutexLock lock(mu_);
    if (was_incompatible) s_.seen = true;
    if (s_.pending) {
      ++s_.epoch;
      s_.booted = true;
      flagged = true;
    } else if (s_.seen) {
      s_.seen = false;
      s_.pending = true;
      s_.booted_hint = true;
      ++s_.epoch;
      flagged = true;
    }
    // Otherwise: a hello before the box answered anything starts a session.
  }
  if (flagged) keepalive_->poke();
}

void RestartWatch::note_session(std::uint16_t session) {
  MutexLock lock(mu_);
  s_.have_session = true;
  s_.session = session;
}

bool RestartWatch::session_differs(std::uint16_t session) const {
  MutexLock lock(mu_);
  return s_.have_session && s_.session != session;
}

bool RestartWatch::check_session(std::uint16_t session) {
  MutexLock lock(mu_);
  const bool changed = s_.have_session && s_.session != session;
  s_.have_session = true;
  s_.session = session;
  if (changed) s_.pending = true;
  return changed;
}

bool RestartWatch::take_booted() {
  MutexLock lock(mu_);
  return std::exchange(s_.booted, false);
}

bool RestartWatch::finish(std::uint64_t epoch) {
  MutexLock lock(mu_);
  if (s_.epoch != epoch) return false;
  s_.pending = false;
  return true;
}

void RestartWatch::open_fast_poll(Instant now) {
  {
    MutexLock lock(mu_);
    s_.until = now + kFastPollWindow;
  }
  keepalive_->poke();
}

bool RestartWatch::fast_polling(Instant now) const {
  MutexLock lock(mu_);
  return s_.until && now < *s_.until;
}

bool RestartWatch::take_booted_hint() {
  MutexLock lock(mu_);
  if (!s_.booted_hint) return false;
  s_.booted_hint = false;
  s_.pending = true;
  return true;
}

void RestartWatch::flag_boot_during_reconnect() {
  {
    MutexLock lock(mu_);
    s_.pending = true;
    s_.booted_hint = true;
    ++s_.epoch;
  }
  keepalive_->poke();
}

std::uint64_t RestartWatch::epoch() const {
  MutexLock lock(mu_);
  return s_.epoch;
}

RestartWatchState RestartWatch::state() const {
  MutexLock lock(mu_);
  return s_;
}

}  // namespace tavrin
