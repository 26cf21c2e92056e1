#include "types/update_reason.h"

#include <fmt/format.h>

namespace tavrin {

std::string update_reason(std::uint8_t step, std::uint8_t status, std::uint32_t detail) {
  namespace s = update_status;
  switch (status) {
    case s::kBusy: return "an update is already open on that chip";
    case s::kNoSlot: return "the box has one firmware slot; it needs a ROM-download flash first";
    case s::kTooBig: return fmt::format("image too big; a slot holds {} bytes", detail);
    case s::kSeqGap: return fmt::format("a chunk went missing; the box wanted {}", detail);
    case s::kWriteFailed: return fmt::format("flash write failed (error {})", detail);
    case s::kBadSha: return "image corrupted in transit; retry";
    case s::kBadImage: return fmt::format("not a bootable image (error {})", detail);
    case s::kLinkDown: return "the mouse-side chip is not reachable";
    case s::kTimeout:
      if (step == op_byte(UpdateOp::Activate)) {
        return "the mouse-side chip did not come back; power cycle the box";
      }
      return "the box stopped answering; transfer dropped";
    case s::kNothingStaged: return "nothing is staged";
    case s::kBadState: return fmt::format("out of order; the box wanted op {}", detail);
    case s::kOnProbation:
      return "a chip is still verifying its new firmware; retry in a few seconds";
    case s::kUntouched: return "refused before writing; anything staged is untouched";
    default: return fmt::format("{} (arg {})", update_status_text(status), detail);
  }
}

Error update_failed(UpdateOp step, std::uint8_t status, std::uint32_t detail) {
  const std::uint8_t n = op_byte(step);
  return Error::update_failed(n, update_reason(n, status, detail));
}

}  // namespace tavrin
