// The library's fixed timings, all in one place. They are not
// configurable: callers pick per-call timeouts through the _timeout
// variants of the exports.
#pragma once

#include <chrono>

namespace tavrin {

using namespace std::chrono_literals;

// ---- framing ----
// A query's wait for its reply, unless the caller gives its own.
inline constexpr std::chrono::milliseconds kQueryTimeout = 1000ms;
inline constexpr std::chrono::milliseconds kTransferTimeout = 1500ms;
// How long a write without a caller's deadline (commands, the keepalive's
// frames) may take, waiting for the link's write lock included. A box that
// stops reading makes writes fail after this long instead of hanging.
inline constexpr std::chrono::milliseconds kWriteTimeout = 1000ms;
// How long a transport's read() without a deadline waits for data.
inline constexpr std::chrono::milliseconds kTransportReadWait = 100ms;

// ---- opening a session ----
// Handshake: up to this many version queries, each waiting this long.
inline constexpr int kHandshakeTries = 5;
inline constexpr std::chrono::milliseconds kHandshakeTryTimeout = 250ms;

// ---- reconnect ----
// The pause after the old port is taken out of use, before the box is
// looked for: the old port closes and a re-enumerating bridge settles.
inline constexpr std::chrono::milliseconds kReconnectSettle = 200ms;
// The reader's retry pace while the box is away: doubling up to the max.
inline constexpr std::chrono::milliseconds kReconnectBackoffFirst = 100ms;
inline constexpr std::chrono::milliseconds kReconnectBackoffMax = 2000ms;
// A probe re-sends its version query this often and gives up after this.
inline constexpr std::chrono::milliseconds kProbeResend = 300ms;
inline constexpr std::chrono::milliseconds kProbeGiveUp = 1200ms;

// ---- keepalive, restart watch and recovery ----
inline constexpr std::chrono::milliseconds kKeepaliveCadence = 500ms;
// The keepalive's pace while a fast-poll window is open.
inline constexpr std::chrono::milliseconds kKeepaliveSlice = 20ms;
// How long a fast-poll window stays open after a sign of a box restart.
inline constexpr std::chrono::milliseconds kFastPollWindow = 5000ms;
// The queries a recovery sends wait this long for their replies.
inline constexpr std::chrono::milliseconds kRecoveryQueryTimeout = 250ms;
// Retry pace of a recovery: quick while the box is probably still booting
// (the first kQuickRetryPeriod), slow afterwards.
inline constexpr std::chrono::milliseconds kQuickRetry = 50ms;
inline constexpr std::chrono::milliseconds kSlowRetry = 500ms;
inline constexpr std::chrono::milliseconds kQuickRetryPeriod = 5000ms;

// ---- firmware update (the defaults of UpdateTimings) ----
inline constexpr std::chrono::milliseconds kUpdateStepTimeout = 20000ms;
inline constexpr std::chrono::milliseconds kUpdateActivateTimeout = 60000ms;
// A staging waits this long for a chip on probation, asking this often.
inline constexpr std::chrono::milliseconds kUpdateConfirmTimeout = 55000ms;
inline constexpr std::chrono::milliseconds kUpdateConfirmPoll = 500ms;
// While one step waits, another thread may store the answer it awaits (it
// took it off the queue while waiting for its own step); the queue cannot
// signal that, so a waiter looks at the stored answers again this often.
inline constexpr std::chrono::milliseconds kStoredAnswerLook = 50ms;

}  // namespace tavrin
