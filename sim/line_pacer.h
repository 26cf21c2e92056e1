// Models the timing of the real serial link, which is far slower than a
// pty: 6 Mbaud 8N1 moves 600 000 bytes per second, and a hop through the
// USB bridge adds about a millisecond. Each direction owns one pacer; the
// caller sleeps until the instant it returns.
//
// Concurrency: not thread-safe; one pacer belongs to one direction, whose
// writes are already serialised.
#pragma once

#include <chrono>
#include <cstddef>

namespace tavrin::sim {

inline constexpr double kLineBytesPerSecond = 600000.0;

class LinePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LinePacer(std::chrono::microseconds latency) : latency_(latency) {}

  // When `n` bytes handed to the line at `sent` have fully arrived: after
  // the latency, and after the bytes before them, at the line's rate.
  Clock::time_point arrival(std::size_t n, Clock::time_point sent);
  // Sleeps until the line has carried the bytes handed to it before (and
  // the latency has passed), then puts `n` more bytes on it. The caller
  // writes them at once: the far end gets them whole as they start out
  // rather than byte by byte, so a short frame on an idle line costs no
  // sleep at all (a sleep of its 20-odd microseconds would cost a timer
  // wake-up, often far longer than the frame itself), while a stream of
  // frames still leaves at the line's rate.
  void wait_for_line(std::size_t n);

 private:
  std::chrono::microseconds latency_;
  Clock::time_point line_free_{};
};

}  // namespace tavrin::sim
