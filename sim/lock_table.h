// The simulated box's lock table: what the lock frames it received ask it
// to do with the physical input, and its answer to the locks query.
//
// The box keeps one row of four scales (Positive, Negative, With, Against;
// 100 = pass) per (class, id), class 3 being an axis. A usage carries one
// bit, so the box keeps any usage scale below 100 as 0 and any other as
// 100. A lock on every button (class 0, id 0xFFFF) replaces all button rows
// with one row per button of the cloned device, each a copy of the
// all-buttons row: that row keeps what the previous all-buttons locks set
// until a single-button lock ends it. Keys and media keep their whole-class
// row (id 0xFFFF) beside single rows. A row back at all 100 disappears.
//
// A plain value: the Box keeps one under its lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tavrin::sim {

class LockTable {
 public:
  struct Entry {
    std::uint8_t cls = 0;
    std::uint16_t id = 0;
    std::uint8_t direction = 0;
    std::int16_t scale = 100;
    bool operator==(const Entry&) const = default;
  };

  // The most entries one reply frame carries (2 + 6 * 85 = 512 bytes).
  static constexpr std::size_t kMaxReplyEntries = 85;

  // Applies one lock frame payload [class, id LE, direction, scale LE];
  // false (nothing changed) when it is short or names no row.
  bool apply(std::span<const std::uint8_t> payload, std::uint8_t button_count);
  void clear() {
    rows_.clear();
    button_blanket_.reset();
  }

  // Rows in (class, id) order, each as one Both entry when its Positive and
  // Negative scales agree and With and Against pass, else one entry per
  // slot that does not pass.
  std::vector<Entry> entries() const;
  // [6, N, N entries of 6 bytes], at most kMaxReplyEntries of them.
  std::vector<std::uint8_t> reply() const;

 private:
  using Key = std::pair<std::uint8_t, std::uint16_t>;
  struct Row {
    std::int16_t slot[4] = {100, 100, 100, 100};
    bool passes() const;
    void set(std::uint8_t direction, std::int16_t scale);
  };

  void set(Key key, std::uint8_t direction, std::int16_t scale);
  void set_all_buttons(std::uint8_t direction, std::int16_t scale, std::uint8_t button_count);

  std::map<Key, Row> rows_;
  // The all-buttons row every button row copies, while no single-button
  // lock has come since the last all-buttons lock.
  std::optional<Row> button_blanket_;
};

}  // namespace tavrin::sim
