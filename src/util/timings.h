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

// ---- firmware update ----
// While one step waits, another thread may store the answer it awaits (it
// took it off the queue while waiting for its own step); the queue cannot
// signal that, so a waiter looks at the stored answers again this often.
inline constexpr std::chrono::milliseconds kStoredAnswerLook = 50ms;

}  // namespace tavrin
