// Waiting on a 32-bit word with the kernel's futex: the thread sleeps only
// while the word still holds the value it last saw, so a change made
// between its last look and its sleep is never missed, and a wake costs
// one system call with no lock for the woken thread to take.
//
// Concurrency: any number of threads may wait on and wake the same word.
#pragma once

#include <atomic>
#include <cstdint>

#include "util/deadline.h"

namespace tavrin {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a futex word must be a plain 32-bit integer");

// Sleeps while `*word` equals `seen`, at most until `deadline` on the
// monotonic clock (kNoDeadline: without limit). Returns on a wake, a
// change, a signal or the deadline; the caller looks again either way.
void futex_wait_until(std::atomic<std::uint32_t>& word, std::uint32_t seen, Instant deadline);

// Wakes at most `count` threads sleeping on `word`.
void futex_wake(std::atomic<std::uint32_t>& word, int count);

inline void futex_wake_all(std::atomic<std::uint32_t>& word) { futex_wake(word, INT32_MAX); }

}  // namespace tavrin
