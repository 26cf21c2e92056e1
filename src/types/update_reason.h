// The reason text of a failed update step, derived from the step, the
// box's status byte and its detail; and the UpdateFailed error built from
// it ("<step name> failed: <reason>").
#pragma once

#include <cstdint>
#include <string>

#include "error/error.h"
#include "types/update.h"

namespace tavrin {

std::string update_reason(std::uint8_t step, std::uint8_t status, std::uint32_t detail);

Error update_failed(UpdateOp step, std::uint8_t status, std::uint32_t detail);
inline Error update_failed(UpdateOp step, const UpdateAnswer& answer) {
  return update_failed(step, answer.status, answer.detail);
}

}  // namespace tavrin
