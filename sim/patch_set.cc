/*
 * Holds the staged patches and the applied and refused flags, and encodes the two query replies.
 * apply() sends a one-byte 0xFF payload to clear(), a one-byte 0xFE to the apply request, and
 * anything else to stage(). Every refusal sets refused_, which only clear() resets.
 */
#include "sim/patch_set.h"

#include "util/little_endian.h"

namespace tavrin::sim {

namespace {

constexpr std::uint8_t kSetQuery = 14;
constexpr std::uint8_t kPatchQuery = 15;
constexpr std::uint8_t kApply = 0xFE;
constexpr std::uint8_t kClear = 0xFF;
constexpr std::uint8_t kHighestSection = 4;
constexpr std::size_t kStageHeader = 5;

}  // namespace

bool PatchSet::apply(std::span<const std::uint8_t> payload, bool opted_in) {
  bool accepted = false;
  // Clear is checked first and is never refused, so it never raises the refused flag.
  if (payload.size() == 1 && payload[0] == kClear) {
    clear();
    return true;
  }
  // Any other one-byte payload goes on to stage(), which refuses it as shorter than the 5-byte
  // header.
  if (payload.size() == 1 && payload[0] == kApply) {
    accepted = opted_in;
    if (accepted) applied_ = true;
  } else {
    accepted = stage(payload);
  }
  if (!accepted) refused_ = true;
  return accepted;
}

bool PatchSet::stage(std::span<const std::uint8_t> payload) {
  if (payload.size() < kStageHeader || payload[0] > kHighestSection) return false;
  if (staged_.size() >= kCapacity) return false;
  // The header is section, param1, param2 and a little-endian param16. Every byte after it is
  // patch data, which may be empty.
  Patch p{payload[0], payload[1], payload[2],
          static_cast<std::uint16_t>(payload[3] | payload[4] << 8), {}};
  p.data.assign(payload.begin() + kStageHeader, payload.end());
  staged_.push_back(std::move(p));
  return true;
}

void PatchSet::clear() {
  staged_.clear();
  applied_ = false;
  refused_ = false;
}

std::vector<std::uint8_t> PatchSet::set_reply() const {
  // Example: an applied set after an earlier refusal gives flags 1 | 2 = 3.
  const auto flags = static_cast<std::uint8_t>((applied_ ? 1 : 0) | (refused_ ? 2 : 0));
  std::vector<std::uint8_t> out{kSetQuery, flags, static_cast<std::uint8_t>(staged_.size())};
  for (const Patch& p : staged_) {
    out.insert(out.end(), {p.section, p.param1, p.param2});
    append_le16(out, p.param16);
    append_le16(out, static_cast<std::uint16_t>(p.data.size()));
  }
  return out;
}

std::vector<std::uint8_t> PatchSet::patch_reply(std::uint8_t index) const {
  std::vector<std::uint8_t> out{kPatchQuery, index};
  // An index with no patch still gets an answer, carrying only the query id and the index.
  if (index >= staged_.size()) return out;
  const Patch& p = staged_[index];
  out.insert(out.end(), {p.section, p.param1, p.param2});
  append_le16(out, p.param16);
  out.insert(out.end(), p.data.begin(), p.data.end());
  return out;
}

}  // namespace tavrin::sim
