// Turns the input edges and motion a box caught into the clip description
// format (clip_text.h), so `tavrinctl record` output replays with `tavrinctl
// clip upload`.
//
// Each event becomes one frame line; the time between events, taken from
// the box's own timestamps (microseconds on one box clock, wrapping at
// 2^32), becomes gap lines in milliseconds — the recorder's assumption
// about the box's gap unit. Gaps are rounded on the running total, so
// rounding never adds up over a long recording; a pause longer than 65535
// ms is written as several gaps. An event on the other box clock than the
// first one starts the timing afresh (no gap).
//
// Not thread-safe: one recording thread owns a Recorder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavrin.h"

namespace tavrinctl {

class Recorder {
 public:
  // The lines for one event (gap lines first, then its frame line), or
  // nothing for an event that carries no input.
  std::vector<std::string> add(const TavrinInputEvent& event);

 private:
  std::optional<uint8_t> domain_;
  uint64_t last_stamp_us_ = 0;  // widened past the 32-bit wrap
  uint32_t raw_last_ = 0;
  uint64_t written_ms_ = 0;
};

}  // namespace tavrinctl
