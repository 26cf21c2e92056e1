// CapsRecord: what the host knows of the cloned device's buttons, from the
// last capability reply recorded. The lock record needs it to split and
// re-send a lock on all buttons.
//
// Thread safety: none inside; part of DesiredState, used under its lock.
// It survives DesiredState::clear.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tavrin {

class CapsRecord {
 public:
  // Button count assumed until the box reports its capabilities.
  static constexpr std::uint8_t kDefaultButtonCount = 5;
  // Button counts above this are recorded as this.
  static constexpr std::uint8_t kMaxButtonCount = 16;

  // Records a capability reply's button count (clamped to 16).
  void record_button_count(std::uint8_t buttons) {
    known_ = true;
    button_count_ = std::min(buttons, kMaxButtonCount);
  }
  bool known() const { return known_; }
  std::uint8_t button_count() const { return button_count_; }
  // The recorded count, or 5 while no capability reply has been recorded.
  std::uint8_t effective_button_count() const {
    return known_ ? button_count_ : kDefaultButtonCount;
  }

 private:
  bool known_ = false;
  std::uint8_t button_count_ = 0;
};

}  // namespace tavrin
