// The box's catch table as the host's catch-entry frames shape it: at most
// 32 entries, each (class byte, id, direction) with a capture limit. The
// box reports an event to the host when some entry takes it, attaching at
// most the entry's capture limit of a traffic packet's bytes.
//
// Thread safety: none inside; the Box uses it under its own lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/reply_builder.h"
#include "types/catch_event.h"

namespace tavrin::sim {

inline constexpr std::uint8_t kQueryCatchState = 7;

class CatchTable {
 public:
  static constexpr std::size_t kCapacity = 32;

  struct Entry {
    std::uint8_t cls = 0;  // 255: every class
    std::uint16_t id = 0;  // 0xFFFF: every id
    std::uint8_t direction = 0;
    std::uint8_t capture = 0;  // 0: no limit
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // One catch-entry frame payload (6 bytes): add or replace the capture of
  // an entry; remove one; a removal of class 255 clears the whole table.
  // An add past 32 entries and a short payload are ignored.
  void apply(std::span<const std::uint8_t> payload);
  void clear() { entries_.clear(); }
  const std::vector<Entry>& entries() const { return entries_; }

  // Whether the box would report the event. For traffic, `capture` is set
  // to the widest limit among the entries that take it (0: no limit).
  bool takes(const CatchEvent& event, std::uint8_t* capture = nullptr) const;

  // The reply to query 7: [7, flag, two counters, a signed value, a 16-bit
  // value, a duration, N, N entries of 7 bytes].
  Bytes state_reply() const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace tavrin::sim
