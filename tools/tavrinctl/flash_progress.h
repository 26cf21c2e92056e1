// What tavrinctl flash shows while an image goes to the box: on a terminal
// one bar redrawn in place (bytes, percentage, rate, time left); otherwise
// one plain line per acknowledged window, for logs and pipes; with --json
// one JSON object per acknowledged window.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace tavrinctl {

class FlashProgress {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Style { Bar, Lines, Json };

  FlashProgress(std::FILE* out, Style style) : out_(out), style_(style) {}

  // The staging has started (the clock for the rate starts here).
  void start();
  // The box acknowledged everything up to `sent` of `total` bytes.
  void update(std::uint64_t sent, std::uint64_t total);
  // Ends the bar's line on a terminal, so later messages start afresh.
  void finish();

 private:
  // Bytes per second over the acknowledged windows so far.
  double rate(std::uint64_t sent, Clock::time_point now) const;

  std::FILE* out_;
  Style style_;
  bool drawn_ = false;
  Clock::time_point started_{};
  // The first acknowledgement: the rate is measured from it on, so the
  // probation wait and the begin step do not count as transfer time.
  Clock::time_point first_at_{};
  std::uint64_t first_sent_ = 0;
};

}  // namespace tavrinctl
