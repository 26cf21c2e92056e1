// The firmware update's wire vocabulary: the steps (the op byte of an
// update frame, echoed by the box's answer), the status byte of an answer,
// the answer itself and the progress of a staging.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin {

// The op byte; its value is also the step number UpdateFailed prints.
enum class UpdateOp : std::uint8_t {
  Begin = 0,
  Chunk = 1,
  Finish = 2,
  Cancel = 3,
  Activate = 4,
};

constexpr std::uint8_t op_byte(UpdateOp op) { return static_cast<std::uint8_t>(op); }

// The status byte of an update answer. Values the box may send beyond these
// are kept as they are and named "unknown".
namespace update_status {
inline constexpr std::uint8_t kOk = 0;
inline constexpr std::uint8_t kReady = 1;
inline constexpr std::uint8_t kAck = 2;
inline constexpr std::uint8_t kStaged = 3;
inline constexpr std::uint8_t kBusy = 16;
inline constexpr std::uint8_t kNoSlot = 17;
inline constexpr std::uint8_t kTooBig = 18;
inline constexpr std::uint8_t kSeqGap = 19;
inline constexpr std::uint8_t kWriteFailed = 20;
inline constexpr std::uint8_t kBadSha = 21;
inline constexpr std::uint8_t kBadImage = 22;
inline constexpr std::uint8_t kLinkDown = 23;
inline constexpr std::uint8_t kTimeout = 24;
inline constexpr std::uint8_t kNothingStaged = 25;
inline constexpr std::uint8_t kBadState = 26;
inline constexpr std::uint8_t kOnProbation = 27;
inline constexpr std::uint8_t kUntouched = 28;
}  // namespace update_status

// "busy", "ack", ...; "unknown" for a value without a name.
std::string_view update_status_name(std::uint8_t status);
// The name, a blank and the value in hexadecimal: "busy (0x10)".
std::string update_status_text(std::uint8_t status);

// One answer of the box to an update step.
struct UpdateAnswer {
  std::uint8_t status = 0;
  std::uint32_t detail = 0;

  bool operator==(const UpdateAnswer&) const = default;
};

// How far a staging has come: image bytes sent and acknowledged, of total,
// to chip `target`.
struct UpdateProgress {
  std::uint64_t sent = 0;
  std::uint64_t total = 0;
  std::uint8_t target = 0;

  bool operator==(const UpdateProgress&) const = default;
};

}  // namespace tavrin
