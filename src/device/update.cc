// Firmware staging, activation, cancelling and slot information.
#include "device/update.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "device/device.h"
#include "device/update_answers.h"
#include "protocol/chunk_plan.h"
#include "protocol/frame_type.h"
#include "protocol/query_ids.h"
#include "protocol/resp.h"
#include "protocol/update_payload.h"
#include "types/update_reason.h"
#include "util/deadline.h"

namespace tavrin {

namespace {

namespace st = update_status;

// The window a box gets when its begin answer names none.
constexpr std::uint32_t kDefaultWindow = 16;

std::uint32_t window_of(const UpdateAnswer& ready) {
  return ready.detail == 0 ? kDefaultWindow : ready.detail;
}

// Chunks written with one write: 16 chunk frames are about 8 KB, 14 ms of
// the line, well inside a write's timeout.
constexpr std::size_t kChunksPerBurst = 16;

// Sends every chunk the window still allows, in bursts; a write error ends
// the staging.
Status send_window(const Link& link, ChunkPlan& plan) {
  std::vector<Bytes> burst;
  burst.reserve(kChunksPerBurst);
  for (;;) {
    burst.clear();
    while (burst.size() < kChunksPerBurst) {
      auto payload = plan.next_frame();
      if (!payload) break;
      burst.push_back(std::move(*payload));
    }
    if (burst.empty()) return {};
    if (auto sent = link.send_burst(FrameType::Update, burst); !sent) return sent;
  }
}

// An acknowledgement accepts every chunk sent so far: its detail is the
// sequence number the box expects next.
Status check_ack(const UpdateAnswer& ack, const ChunkPlan& plan) {
  if (ack.status != st::kOk && ack.status != st::kAck) return update_failed(UpdateOp::Chunk, ack);
  if (ack.detail != plan.sequence()) {
    return update_failed(UpdateOp::Chunk, st::kSeqGap, ack.detail);
  }
  return {};
}

}  // namespace

Result<std::uint32_t> Device::stage_firmware(std::uint8_t target,
                                                   std::span<const std::uint8_t> image,
                                                   const UpdateProgressFn& progress,
                                                   const UpdateTimings& timings) const {
  // The begin body carries the length in 32 bits; a longer image cannot be
  // announced, so it is refused as too big for any slot before anything is
  // sent.
  constexpr auto kMaxImage = std::numeric_limits<std::uint32_t>::max();
  if (image.size() > kMaxImage) return update_failed(UpdateOp::Begin, st::kTooBig, kMaxImage);

  const Link& link = link_;
  const UpdateAnswers answers(link);

  if (auto confirmed = wait_firmware_confirmed(timings); !confirmed) return confirmed.error();

  const auto body = begin_body(image);
  auto ready = update_op(op_byte(UpdateOp::Begin), target, body, timings.begin);
  if (!ready) return ready.error();
  if (ready->status != st::kReady) return update_failed(UpdateOp::Begin, *ready);
  answers.forget_stored(op_byte(UpdateOp::Chunk));

  ChunkPlan plan(image, window_of(*ready), target);
  for (;;) {
    if (auto sent = send_window(link, plan); !sent) return std::move(sent).error();
    if (plan.finished()) break;
    auto ack = answers.receive(op_byte(UpdateOp::Chunk), deadline_after(timings.ack));
    if (!ack) return ack.error();
    if (auto checked = check_ack(*ack, plan); !checked) return std::move(checked).error();
    plan.acknowledge();
    if (progress) progress(UpdateProgress{plan.offset(), plan.length(), target});
  }

  auto staged = update_op(op_byte(UpdateOp::Finish), target, {}, timings.finish);
  if (!staged) return staged.error();
  if (staged->status != st::kStaged) return update_failed(UpdateOp::Finish, *staged);
  return staged->detail;
}

Status Device::activate_firmware(const UpdateTimings& timings) const {
  // Activation always names chip 0; the box switches what it has staged.
  auto answer = update_op(op_byte(UpdateOp::Activate), 0, {}, timings.activate);
  if (!answer) return answer.error();
  if (answer->status != st::kOk) return update_failed(UpdateOp::Activate, *answer);
  return {};
}

Status Device::abort_update(std::uint8_t target, const UpdateTimings& timings) const {
  auto answer = update_op(op_byte(UpdateOp::Cancel), target, {}, timings.cancel);
  if (!answer) return answer.error();
  if (answer->status != st::kOk) return update_failed(UpdateOp::Cancel, *answer);
  return {};
}

Result<FirmwareInfo> Device::firmware_info() const {
  const Link& link = link_;
  auto reply = link.query_timeout(query_id::kFirmwareInfo, link.query_timeout_value());
  if (!reply) return std::move(reply).error();
  return expect_resp<FirmwareInfo>(*reply);
}

Result<FirmwareInfo> Device::wait_firmware_confirmed(const UpdateTimings& timings) const {
  const Instant deadline = deadline_after(timings.confirm);
  for (;;) {
    auto info = firmware_info();
    if (info && !info->any_on_probation()) return info;
    const bool past = SteadyClock::now() >= deadline;
    // A lost poll before the deadline is only a failed poll.
    if (!info && (!info.error().is(ErrorKind::Timeout) || past)) return info;
    if (past) return update_failed(UpdateOp::Begin, st::kOnProbation, 0);
    // The box says nothing when a chip's probation ends; it is asked again
    // after confirm_poll. The pause never runs past the deadline and ends
    // at once if the link goes.
    const Instant next_poll = std::min(deadline, deadline_after(timings.confirm_poll));
    if (!link_.stop_signal().wait_until(next_poll)) return Error::device_disconnected();
  }
}

Result<UpdateAnswer> Device::update_op(std::uint8_t op, std::uint8_t target,
                                             std::span<const std::uint8_t> body,
                                             std::chrono::milliseconds timeout) const {
  const Link& link = link_;
  const UpdateAnswers answers(link);
  answers.clear_stale(op);
  Bytes payload{op, target};
  payload.insert(payload.end(), body.begin(), body.end());
  if (auto sent = link.send(FrameType::Update, payload); !sent) return std::move(sent).error();
  return answers.receive(op, deadline_after(timeout));
}

Result<UpdateAnswer> Device::recv_update(std::uint8_t op,
                                               std::chrono::milliseconds timeout) const {
  const UpdateAnswers answers(link_);
  return answers.receive(op, deadline_after(timeout));
}

}  // namespace tavrin
