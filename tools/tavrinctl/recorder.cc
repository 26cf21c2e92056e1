#include "recorder.h"

#include <algorithm>

#include "clip_text.h"

namespace tavrinctl {

namespace {

constexpr uint64_t kMaxGap = 65535;

std::string frame_line(const TavrinInputEvent& e) {
  switch (e.kind) {
    case TAVRIN_INPUT_PRESS: return "press " + usage_text(e.usage);
    case TAVRIN_INPUT_RELEASE: return "release " + usage_text(e.usage);
    case TAVRIN_INPUT_MOTION: break;
    default: return {};
  }
  std::string line;
  auto item = [&](const std::string& text) {
    if (!line.empty()) line += "; ";
    line += text;
  };
  if (e.x != 0 || e.y != 0) item("move " + std::to_string(e.x) + " " + std::to_string(e.y));
  if (e.wheel != 0) item("wheel " + std::to_string(e.wheel));
  if (e.pan != 0) item("pan " + std::to_string(e.pan));
  return line;
}

}  // namespace

std::vector<std::string> Recorder::add(const TavrinInputEvent& event) {
  std::vector<std::string> lines;
  const std::string frame = frame_line(event);
  if (frame.empty()) return lines;
  if (domain_ != event.domain) {
    domain_ = event.domain;
    raw_last_ = event.stamp;
    last_stamp_us_ = 0;
    written_ms_ = 0;
  } else {
    // Unsigned difference: right across one wrap of the 32-bit clock.
    last_stamp_us_ += static_cast<uint32_t>(event.stamp - raw_last_);
    raw_last_ = event.stamp;
  }
  const uint64_t due_ms = (last_stamp_us_ + 500) / 1000;
  for (uint64_t gap = due_ms - std::min(due_ms, written_ms_); gap > 0;) {
    const uint64_t step = std::min(gap, kMaxGap);
    lines.push_back("gap " + std::to_string(step));
    gap -= step;
    written_ms_ += step;
  }
  lines.push_back(frame);
  return lines;
}

}  // namespace tavrinctl
