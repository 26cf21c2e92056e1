/*
 * Fills the C firmware record from the core's slot information. Chip 1's value is written byte by
 * byte, and fixed absent markers are written when chip 1 is missing.
 */
#include "capi/convert_firmware.h"

#include "capi/record.h"

namespace tavrin::capi {

namespace {

constexpr std::uint8_t kAbsentState = 0xFF;
constexpr std::uint8_t kAbsentValue[4] = {0x00, 0x00, 0x00, 0xFF};

}  // namespace

TavrinFirmwareInfo firmware_info_to_c(const FirmwareInfo& info) {
  auto out = zeroed_record<TavrinFirmwareInfo>();
  out.chip0_value = info.chip0.value;
  out.chip0_state = info.chip0.state;
  out.chip1_present = info.chip1 ? 1 : 0;
  if (info.chip1) {
    for (int i = 0; i < 4; ++i) {
      // Byte i takes bits 8i to 8i+7, so 0x12345678 becomes 78 56 34 12.
      out.chip1_value[i] = static_cast<std::uint8_t>(info.chip1->value >> (8 * i));
    }
    out.chip1_state = info.chip1->state;
  } else {
    // chip1_present is 0 in this case, alongside the marker bytes.
    for (int i = 0; i < 4; ++i) out.chip1_value[i] = kAbsentValue[i];
    out.chip1_state = kAbsentState;
  }
  out.further_value = info.further_value;
  out.first_flag = info.first_flag ? 1 : 0;
  out.second_flag = info.second_flag ? 1 : 0;
  return out;
}

}  // namespace tavrin::capi
