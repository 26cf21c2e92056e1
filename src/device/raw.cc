// Device: raw reports and control transfers.
#include "device/raw.h"
#include "util/timings.h"
#include "protocol/raw_payload.h"

namespace tavrin {

namespace {
// The most OUT data bytes one transfer frame carries: the payload limit
// less the selector and the 8-byte setup packet.
constexpr std::size_t kMaxTransferData = kMaxPayload - 9;
}  // namespace

Status Device::raw(std::uint8_t endpoint, Direction flow,
                   std::span<const std::uint8_t> report) const {
  if (is_bearing_relative(flow)) {
    return Error::direction_before_bearing(to_string(flow), "raw endpoint");
  }
  if (flow != Direction::IN && flow != Direction::OUT) return Error::raw_direction(to_string(flow));
  // Checked before the payload is built, so a length near SIZE_MAX is
  // refused like any other over-long report instead of being allocated.
  if (report.size() > kMaxRawReport) return Error::payload_too_long();
  return link_.send(FrameType::Raw, raw_payload(endpoint, flow, report));
}

Result<TransferResult> Device::transfer(std::uint8_t selector, const SetupPacket& setup,
                                        std::span<const std::uint8_t> data) const {
  return transfer_timeout(selector, setup, data, kTransferTimeout);
}

Result<TransferResult> Device::transfer_timeout(std::uint8_t selector, const SetupPacket& setup,
                                                std::span<const std::uint8_t> data,
                                                std::chrono::milliseconds timeout) const {
  // Checked before the payload is built (see raw above).
  if (data.size() > kMaxTransferData) return Error::payload_too_long();
  return link_.transfer(selector, setup.wire(), data, timeout);
}

}  // namespace tavrin
