// Catch filters: what one subscription asks the box to report.
//
// A filter names a class (or every class), an id inside it (or every id),
// a direction (edge, sign of motion or USB flow) and, for traffic, how many
// bytes of each packet the box should attach. Its FilterKey (everything but
// the capture) is the address it occupies in the box's catch table: two
// filters with equal keys share one entry.
//
// Plain values; copy them freely between threads.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "types/catch_class.h"
#include "types/direction.h"
#include "util/result.h"

namespace tavrin {

// The wire's "every id": an entry with this id addresses the whole class.
inline constexpr std::uint16_t kBlanketId = 0xFFFF;

// How many bytes of a captured packet the box attaches (1 to 255). An absent
// capture asks for no limit.
struct Capture {
  std::uint8_t limit = 0;

  // The wider of two limits: no limit when either side has none, else the
  // larger value.
  static std::optional<Capture> widest(std::optional<Capture> a, std::optional<Capture> b);
  // A limit of 0 is stored as no capture at all.
  static std::optional<Capture> from_byte(std::uint8_t limit) {
    if (limit == 0) return std::nullopt;
    return Capture{limit};
  }

  friend bool operator==(const Capture&, const Capture&) = default;
};

// The wire byte of a capture: 0 for none.
inline std::uint8_t capture_byte(std::optional<Capture> c) { return c ? c->limit : 0; }

// A filter's address: absent class first, then classes by value; absent id
// first, then ids ascending; then direction by value.
struct FilterKey {
  std::optional<CatchClass> cls;
  std::optional<std::uint16_t> id;
  Direction direction = Direction::Both;

  friend auto operator<=>(const FilterKey&, const FilterKey&) = default;
  friend bool operator==(const FilterKey&, const FilterKey&) = default;
};

struct CatchFilter {
  std::optional<CatchClass> cls;  // absent: every class (and then no id)
  std::optional<std::uint16_t> id;  // absent: every id of the class
  Direction direction = Direction::Both;
  std::optional<Capture> capture;   // absent: no limit

  // Every event, input and traffic.
  static CatchFilter everything() { return {}; }
  // Button, Key, Media and Axis, every id, both directions.
  static std::vector<CatchFilter> all_input();
  static CatchFilter of_class(CatchClass c) { return {c, std::nullopt, Direction::Both, {}}; }
  static CatchFilter exact(CatchClass c, std::uint16_t id, Direction d = Direction::Both) {
    return {c, id, d, {}};
  }
  // The filter with that capture; a limit of 0 stores no capture.
  static CatchFilter with_capture(CatchFilter f, std::optional<std::uint8_t> limit);

  FilterKey key() const { return {cls, id, direction}; }
  // The class byte (255 for every class) and id (0xFFFF for every id).
  std::pair<std::uint8_t, std::uint16_t> wire() const;

  friend bool operator==(const CatchFilter&, const CatchFilter&) = default;
};

// One subscription's collapsed filters, or a whole catch table, by key.
using FilterSet = std::map<FilterKey, CatchFilter>;

// The checks a catch subscription's list must pass, as separate passes in
// this order: not empty; no With/Against direction; no capture on an input
// class; no exact id 0xFFFF. The first failure is returned.
Status check_subscription(std::span<const CatchFilter> filters);

// Merges filters with equal keys, keeping the widest capture.
FilterSet collapse(std::span<const CatchFilter> filters);

// One entry of the box's catch table as the box reports it: the filter and
// a value the box attaches (its meaning is the box's).
struct CatchEntry {
  CatchFilter filter;
  std::uint16_t value = 0;
  friend bool operator==(const CatchEntry&, const CatchEntry&) = default;
};

// The box's own view of its catch table (reply to query 7). The fields
// other than the entries are passed through; their meaning is the box's.
struct CatchState {
  std::vector<CatchEntry> entries;
  bool flag = false;
  std::uint32_t counter1 = 0;
  std::uint32_t counter2 = 0;
  std::optional<std::int32_t> signed_value;
  std::int16_t value16 = 0;
  std::optional<std::uint16_t> duration_ms;
};

}  // namespace tavrin
