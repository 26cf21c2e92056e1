// CatchEvent: one event the box caught and reported (a caught motion,
// usage or traffic frame, decoded). Every kind carries the box timestamp
// (microseconds, wrapping at 2^32) and the box clock it was taken on.
//
// Plain values; copy them freely between threads.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "types/catch_class.h"
#include "types/direction.h"
#include "types/usage.h"
#include "util/bytes.h"

namespace tavrin {

struct MotionEvent {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t wheel = 0;
  std::int16_t pan = 0;
  bool is_rest() const { return x == 0 && y == 0 && wheel == 0 && pan == 0; }
  friend bool operator==(const MotionEvent&, const MotionEvent&) = default;
};

// A usage report: the usages of one class held after a change.
struct UsageEvent {
  Class cls = Class::Button;
  Direction edge = Direction::Both;  // the edge that caused the report
  std::vector<Usage> usages;
  friend bool operator==(const UsageEvent&, const UsageEvent&) = default;
};

// One USB packet or bus event the box saw.
struct TrafficEvent {
  CatchClass cls = CatchClass::HidIn;
  std::uint16_t id = 0;
  Direction direction = Direction::Both;
  std::uint8_t flags = 0;
  std::uint16_t wire_len = 0;  // the packet's length on the bus
  Bytes data;                  // what the box captured, possibly less
  friend bool operator==(const TrafficEvent&, const TrafficEvent&) = default;
};

struct CatchEvent {
  std::uint32_t stamp = 0;
  std::uint8_t domain = 0;  // 0 or 1
  std::variant<MotionEvent, UsageEvent, TrafficEvent> body;

  const MotionEvent* motion() const { return std::get_if<MotionEvent>(&body); }
  const UsageEvent* usage() const { return std::get_if<UsageEvent>(&body); }
  const TrafficEvent* traffic() const { return std::get_if<TrafficEvent>(&body); }
  friend bool operator==(const CatchEvent&, const CatchEvent&) = default;
};

}  // namespace tavrin
