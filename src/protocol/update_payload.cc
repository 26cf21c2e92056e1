#include "protocol/update_payload.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

#include "util/little_endian.h"

namespace tavrin {

Sha256 sha256(std::span<const std::uint8_t> data) {
  Sha256 digest{};
  unsigned int length = 0;
  // EVP_Digest only fails when the library cannot allocate its context,
  // which this library treats as fatal everywhere.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  return digest;
}

std::array<std::uint8_t, kBeginBodyBytes> begin_body(std::span<const std::uint8_t> image) {
  std::array<std::uint8_t, kBeginBodyBytes> body{};
  const auto length = static_cast<std::uint32_t>(image.size());
  for (std::size_t i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(length >> (8 * i));
  const Sha256 digest = sha256(image);
  std::copy(digest.begin(), digest.end(), body.begin() + 4);
  return body;
}

std::optional<std::uint8_t> answer_op(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return std::nullopt;
  return payload[0];
}

std::optional<UpdateAnswer> parse_update_answer(std::span<const std::uint8_t> payload) {
  if (payload.size() < kUpdateAnswerMinBytes) return std::nullopt;
  return UpdateAnswer{payload[2], read_le32(payload, 3)};
}

bool is_answer_to(std::span<const std::uint8_t> payload, std::uint8_t op) {
  return payload.size() >= kUpdateAnswerMinBytes && payload[0] == op;
}

}  // namespace tavrin
