// The library's fixed timings. They are not configurable: callers pick
// per-call timeouts through the _timeout variants of the exports.
#pragma once

#include <chrono>

namespace tavrin {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kQueryTimeout = 1000ms;
inline constexpr std::chrono::milliseconds kTransferTimeout = 1500ms;
inline constexpr std::chrono::milliseconds kKeepaliveCadence = 500ms;
inline constexpr std::chrono::milliseconds kKeepaliveSlice = 20ms;
// Handshake: up to this many version queries, each waiting this long.
inline constexpr int kHandshakeTries = 5;
inline constexpr std::chrono::milliseconds kHandshakeTryTimeout = 250ms;
// Reader backoff after a failed read, until reconnect takes over.
inline constexpr std::chrono::milliseconds kReadRetryFirst = 100ms;
inline constexpr std::chrono::milliseconds kReadRetryMax = 2000ms;

}  // namespace tavrin
