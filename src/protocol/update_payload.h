// Payloads of the firmware update: the frames the host sends
// (FrameType::Update: op, target chip, body) and the box's answers
// (FrameType::UpdateStatus: op, a byte not read, status, 32-bit detail).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "types/update.h"
#include "util/bytes.h"

namespace tavrin {

// Image bytes one chunk frame carries at most: the chunk payload is then
// op, target, a 16-bit sequence number and 504 bytes, 508 in all.
inline constexpr std::size_t kMaxChunkImageBytes = 504;
inline constexpr std::size_t kChunkHeaderBytes = 4;
inline constexpr std::size_t kBeginBodyBytes = 36;
inline constexpr std::size_t kSha256Bytes = 32;
// An answer shorter than this is not an answer.
inline constexpr std::size_t kUpdateAnswerMinBytes = 7;

using Sha256 = std::array<std::uint8_t, kSha256Bytes>;

// The SHA-256 digest of `data` (OpenSSL's libcrypto).
Sha256 sha256(std::span<const std::uint8_t> data);

// The begin body: the image length (32-bit little-endian) and the SHA-256
// digest of the whole image.
// REQUIRES: image.size() fits in 32 bits.
std::array<std::uint8_t, kBeginBodyBytes> begin_body(std::span<const std::uint8_t> image);

// The op an answer is for, when it has one (a non-empty payload).
std::optional<std::uint8_t> answer_op(std::span<const std::uint8_t> payload);
// Status and detail of an answer of at least 7 bytes, else nothing.
std::optional<UpdateAnswer> parse_update_answer(std::span<const std::uint8_t> payload);
// True for an answer of at least 7 bytes whose byte 0 is `op`.
bool is_answer_to(std::span<const std::uint8_t> payload, std::uint8_t op);

}  // namespace tavrin
