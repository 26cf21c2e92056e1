/*
 * Simulates the box's side of a chunked firmware update for two chips. handle() splits each
 * payload into op, target and body, and applies any pending refusal first. Otherwise it dispatches
 * to begin, chunk, finish, cancel or activate, each of which answers with op, a zero byte, status
 * and a little-endian 32-bit detail. Per chip, an open Transfer hashes arriving bytes and tracks
 * sequence numbers; finish compares that hash with the one given at begin and records a staged
 * length. activate turns staged lengths into a probation deadline and increments the chip's value,
 * and while any present chip is on probation, begin is refused and firmware_info_reply reports the
 * probation state.
 */
#include "sim/update_engine.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

#include "types/firmware_info.h"
#include "types/update.h"
#include "util/little_endian.h"

namespace tavrin::sim {

namespace {

namespace st = update_status;

// Ack window used when the configured window is 0; the ready answer then reports 0 and the host
// also falls back to 16.
constexpr std::uint32_t kHostDefaultWindow = 16;
// Highest valid target index; targets above it are answered without touching any chip, and the
// loops over chips run 0 through 1 inclusive.
constexpr std::uint8_t kHighestChip = 1;

// Details the box gives with bad-state (the op it wanted) and bad-image.
constexpr std::uint32_t kWantBegin = 0;
constexpr std::uint32_t kWantChunk = 1;
constexpr std::uint32_t kWantFinish = 2;
// Details sent with bad-image: no image bytes announced, chunk data past the announced length, or
// a begin body too short to hold length and digest.
constexpr std::uint32_t kBadImageEmpty = 1;
constexpr std::uint32_t kBadImageOverrun = 2;
constexpr std::uint32_t kBadImageShortBegin = 3;

// Always seven bytes with the detail least significant byte first; for example, detail 16 gives
// 16, 0, 0, 0.
Bytes answer(std::uint8_t op, std::uint8_t status, std::uint32_t detail) {
  Bytes out{op, 0, status};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(detail >> (8 * i)));
  return out;
}

Bytes answer(UpdateOp op, std::uint8_t status, std::uint32_t detail = 0) {
  return answer(op_byte(op), status, detail);
}

// Lets the unique_ptr release the OpenSSL context with EVP_MD_CTX_free whenever a Transfer is
// destroyed.
struct DigestCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

// State of one open update: announced length and digest, running hash, bytes accepted, next
// sequence number, accepted chunks since the last ack, every chunk frame seen, and a broken flag
// after which chunks get no answer.
struct UpdateEngine::Transfer {
  std::uint32_t length = 0;
  Sha256 digest{};
  std::unique_ptr<EVP_MD_CTX, DigestCtxDeleter> hash{EVP_MD_CTX_new()};
  std::uint64_t received = 0;
  std::uint16_t expected = 0;
  std::uint32_t since_ack = 0;
  std::uint64_t chunk_frames = 0;
  bool broken = false;

  // Throws std::runtime_error if the hash context cannot be allocated or initialised, and begin
  // does not catch it.
  Transfer(std::uint32_t len, std::span<const std::uint8_t> sha) : length(len) {
    std::copy(sha.begin(), sha.end(), digest.begin());
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1) {
      throw std::runtime_error("SHA-256 context");
    }
  }

  // Finishing the hash is done once, in finish, just before the transfer is discarded.
  Sha256 final_digest() {
    Sha256 out{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(hash.get(), out.data(), &n);
    return out;
  }
};

UpdateEngine::UpdateEngine() = default;
UpdateEngine::~UpdateEngine() = default;

// Returns nothing for payloads under two bytes, while silent, or when chunk withholds its answer;
// every other path returns exactly one answer.
std::vector<Bytes> UpdateEngine::handle(std::span<const std::uint8_t> payload,
                                        Clock::time_point now) {
  if (payload.size() < 2 || faults_.silent) return {};
  const std::uint8_t op = payload[0];
  const std::uint8_t target = payload[1];
  const auto body = payload.subspan(2);
  // A pending refusal is consumed before any validation, so it also applies to unknown ops and
  // out-of-range targets, and it echoes the raw op byte.
  if (auto refusal = faults_.refuse_next.find(op); refusal != faults_.refuse_next.end()) {
    const auto [status, detail] = refusal->second;
    faults_.refuse_next.erase(refusal);
    // A refused chunk leaves a hole the transfer cannot recover from.
    if (op == op_byte(UpdateOp::Chunk) && target <= kHighestChip && chips_[target].open) {
      chips_[target].open->broken = true;
    }
    return {answer(op, status, detail)};
  }
  switch (op) {
    case op_byte(UpdateOp::Begin): return {begin(target, body, now)};
    case op_byte(UpdateOp::Chunk): {
      auto ack = chunk(target, body);
      if (!ack) return {};
      return {std::move(*ack)};
    }
    case op_byte(UpdateOp::Finish): return {finish(target)};
    case op_byte(UpdateOp::Cancel): return {cancel(target)};
    case op_byte(UpdateOp::Activate): return {activate(now)};
    // Unknown op bytes get bad-state with detail kWantBegin (0).
    default: return {answer(op, st::kBadState, kWantBegin)};
  }
}

// The checks run in a fixed order and the first failure decides the status, so a begin to a chip
// that is both busy and single-slot gets busy.
Bytes UpdateEngine::begin(std::uint8_t target, std::span<const std::uint8_t> body,
                          Clock::time_point now) {
  constexpr auto op = UpdateOp::Begin;
  if (target > kHighestChip) return answer(op, st::kUntouched);
  const ChipConfig& config = config_.chips[target];
  Chip& chip = chips_[target];
  if (!config.present || !config.reachable) return answer(op, st::kLinkDown);
  if (any_on_probation(now)) return answer(op, st::kOnProbation);
  if (chip.open) return answer(op, st::kBusy);
  if (config.single_slot) return answer(op, st::kNoSlot);
  if (body.size() < kBeginBodyBytes) return answer(op, st::kBadImage, kBadImageShortBegin);
  const std::uint32_t length = read_le32(body, 0);
  // Too-big carries the slot size as its detail, so the host learns the limit.
  if (length > config_.slot_bytes) return answer(op, st::kTooBig, config_.slot_bytes);
  if (length == 0) return answer(op, st::kBadImage, kBadImageEmpty);
  // Body bytes 0 to 3 are the length and the next kSha256Bytes are the expected digest.
  chip.open = std::make_unique<Transfer>(length, body.subspan(4, kSha256Bytes));
  // Writing a new image replaces whatever the slot had staged.
  chip.staged_length.reset();
  // The ready answer sends the configured window as is, so 0 reaches the host unchanged.
  return answer(op, st::kReady, config_.window);
}

// Returns nullopt for no answer: a lost frame, a broken transfer, a body without a sequence
// number, or a chunk inside an unfinished window.
std::optional<Bytes> UpdateEngine::chunk(std::uint8_t target, std::span<const std::uint8_t> body) {
  constexpr auto op = UpdateOp::Chunk;
  if (target > kHighestChip || !chips_[target].open) return answer(op, st::kBadState, kWantBegin);
  Transfer& t = *chips_[target].open;
  // Counted before any drop, so lose_chunk indices follow frame order, lost and ignored frames
  // included.
  const std::uint64_t index = t.chunk_frames++;
  if (faults_.lose_chunk && *faults_.lose_chunk == index) return std::nullopt;
  if (t.broken || body.size() < 2) return std::nullopt;
  // A gap breaks the transfer; later chunks get no answer and finish refuses, so only cancel or
  // close_open_updates clears it.
  if (read_le16(body, 0) != t.expected) {
    t.broken = true;
    return answer(op, st::kSeqGap, t.expected);
  }
  Bytes data(body.begin() + 2, body.end());
  // For example, with length 100, received 90 and 20 new bytes, 110 exceeds 100, so the answer is
  // bad-image with detail 2.
  if (t.received + data.size() > t.length) {
    t.broken = true;
    return answer(op, st::kBadImage, kBadImageOverrun);
  }
  // Flips the one image byte at that offset if it falls in this chunk, before hashing, so only
  // finish's digest check notices; offset 70 with 64 received flips data[6].
  if (faults_.corrupt_byte && *faults_.corrupt_byte >= t.received &&
      *faults_.corrupt_byte < t.received + data.size()) {
    data[*faults_.corrupt_byte - t.received] ^= 0xFF;
  }
  EVP_DigestUpdate(t.hash.get(), data.data(), data.size());
  t.received += data.size();
  ++t.expected;  // wraps at 65 536, like the host's counter
  ++t.since_ack;
  // With window 16, acks follow the 16th, 32nd and so on accepted chunk, plus the chunk that
  // completes the image.
  if (t.since_ack < window() && t.received < t.length) return std::nullopt;
  t.since_ack = 0;
  // Summed in 64 bits and then truncated, so expected 16 with skew -1 acknowledges 15, and a
  // negative result wraps to a large value.
  const auto detail = static_cast<std::uint32_t>(static_cast<std::int64_t>(t.expected) +
                                                 faults_.ack_skew);
  return answer(op, st::kAck, detail);
}

// A broken or incomplete transfer stays open; a complete one is closed whether or not its digest
// matches, and only a match records the staged length.
Bytes UpdateEngine::finish(std::uint8_t target) {
  constexpr auto op = UpdateOp::Finish;
  if (target > kHighestChip || !chips_[target].open) return answer(op, st::kNothingStaged);
  Chip& chip = chips_[target];
  Transfer& t = *chip.open;
  if (t.broken || t.received < t.length) return answer(op, st::kBadState, kWantChunk);
  const bool intact = t.final_digest() == t.digest;
  const std::uint32_t length = t.length;
  chip.open.reset();
  if (!intact) return answer(op, st::kBadSha);
  chip.staged_length = length;
  return answer(op, st::kStaged, length);
}

// Answers ok even with nothing open, and leaves any staged image in place.
Bytes UpdateEngine::cancel(std::uint8_t target) {
  constexpr auto op = UpdateOp::Cancel;
  if (target > kHighestChip) return answer(op, st::kUntouched);
  chips_[target].open.reset();
  return answer(op, st::kOk);
}

// The first pass checks chips 0 then 1 and returns on the first open update or unreachable staged
// chip before anything changes; the second pass puts every staged chip on probation and increments
// its value.
Bytes UpdateEngine::activate(Clock::time_point now) {
  constexpr auto op = UpdateOp::Activate;
  bool staged = false;
  for (std::size_t i = 0; i <= kHighestChip; ++i) {
    if (chips_[i].open) return answer(op, st::kBadState, kWantFinish);
    if (!chips_[i].staged_length) continue;
    if (!config_.chips[i].reachable) return answer(op, st::kTimeout);
    staged = true;
  }
  if (!staged) return answer(op, st::kNothingStaged);
  for (std::size_t i = 0; i <= kHighestChip; ++i) {
    if (!chips_[i].staged_length) continue;
    chips_[i].staged_length.reset();
    chips_[i].probation_until = now + config_.probation;
    ++config_.chips[i].value;
  }
  return answer(op, st::kOk);
}

// Seventeen bytes: query byte, chip 0 value and state, chip 1 presence, value and state (zeros
// when absent), further_value, then flags with bit 0 for first_flag and bit 1 for second_flag.
Bytes UpdateEngine::firmware_info_reply(Clock::time_point now) const {
  const auto state_of = [&](std::size_t i) {
    return now < chips_[i].probation_until ? ChipFirmware::kProbation
                                           : config_.chips[i].state;
  };
  Bytes out{kQueryFirmwareInfo};
  const auto push32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  push32(config_.chips[0].value);
  out.push_back(state_of(0));
  const bool chip1 = config_.chips[1].present;
  out.push_back(chip1 ? 1 : 0);
  push32(chip1 ? config_.chips[1].value : 0);
  out.push_back(chip1 ? state_of(1) : 0);
  push32(config_.further_value);
  out.push_back(static_cast<std::uint8_t>((config_.first_flag ? 1 : 0) |
                                          (config_.second_flag ? 2 : 0)));
  return out;
}

// at() throws std::out_of_range for an index above 1; received and chunks stay 0 when nothing is
// open.
ChipView UpdateEngine::chip(std::uint8_t index, Clock::time_point now) const {
  const Chip& c = chips_.at(index);
  ChipView view;
  view.open = c.open != nullptr;
  if (c.open) {
    view.received = c.open->received;
    view.chunks = c.open->chunk_frames;
  }
  view.staged_length = c.staged_length;
  view.on_probation = now < c.probation_until;
  view.value = config_.chips.at(index).value;
  return view;
}

void UpdateEngine::close_open_updates() {
  for (Chip& c : chips_) c.open.reset();
}

// Absent chips are skipped, so their deadlines never block a begin.
bool UpdateEngine::any_on_probation(Clock::time_point now) const {
  for (std::size_t i = 0; i <= kHighestChip; ++i) {
    if (config_.chips[i].present && now < chips_[i].probation_until) return true;
  }
  return false;
}

std::uint32_t UpdateEngine::window() const {
  return config_.window == 0 ? kHostDefaultWindow : config_.window;
}

}  // namespace tavrin::sim
