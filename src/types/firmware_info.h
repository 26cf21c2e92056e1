// The box's firmware slots: chip 0 always, chip 1 when the box has one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tavrin {

struct ChipFirmware {
  // A chip in this state runs new firmware it has not verified yet.
  static constexpr std::uint8_t kProbation = 1;
  static constexpr std::uint8_t kHighestKnownState = 5;

  std::uint32_t value = 0;  // the box's value for the chip
  std::uint8_t state = 0;   // as sent

  // The state clipped to the highest state the library knows.
  std::uint8_t clipped_state() const { return std::min(state, kHighestKnownState); }
  bool on_probation() const { return state == kProbation; }

  bool operator==(const ChipFirmware&) const = default;
};

struct FirmwareInfo {
  ChipFirmware chip0;
  std::optional<ChipFirmware> chip1;
  std::uint32_t further_value = 0;
  bool first_flag = false;
  bool second_flag = false;

  // True while chip 0 or a present chip 1 is on probation.
  bool any_on_probation() const {
    return chip0.on_probation() || (chip1 && chip1->on_probation());
  }

  bool operator==(const FirmwareInfo&) const = default;
};

}  // namespace tavrin
