#include "types/update.h"

#include <fmt/format.h>

namespace tavrin {

std::string_view update_status_name(std::uint8_t status) {
  namespace s = update_status;
  switch (status) {
    case s::kOk: return "ok";
    case s::kReady: return "ready";
    case s::kAck: return "ack";
    case s::kStaged: return "staged";
    case s::kBusy: return "busy";
    case s::kNoSlot: return "no-slot";
    case s::kTooBig: return "too-big";
    case s::kSeqGap: return "seq-gap";
    case s::kWriteFailed: return "write-failed";
    case s::kBadSha: return "bad-sha";
    case s::kBadImage: return "bad-image";
    case s::kLinkDown: return "link-down";
    case s::kTimeout: return "timeout";
    case s::kNothingStaged: return "nothing-staged";
    case s::kBadState: return "bad-state";
    case s::kOnProbation: return "on-probation";
    case s::kUntouched: return "untouched";
    default: return "unknown";
  }
}

std::string update_status_text(std::uint8_t status) {
  return fmt::format("{} (0x{:02X})", update_status_name(status), status);
}

}  // namespace tavrin
