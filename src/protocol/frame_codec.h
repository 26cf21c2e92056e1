// The frame layout on the wire, both directions:
//
//   A5 | type | seq | len lo | len hi | payload (len bytes) | crc lo | crc hi
//
// len is 0 to 512. The checksum (CRC-16/CCITT-FALSE) covers type, seq, the
// two length bytes and the payload; the start byte is not covered.
//
// FrameDecoder is not thread-safe: one decoder belongs to one reading thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "error/error.h"
#include "protocol/frame_type.h"
#include "util/result.h"

namespace tavrin {

inline constexpr std::uint8_t kFrameStart = 0xA5;
inline constexpr std::size_t kFrameOverhead = 7;
inline constexpr std::size_t kMaxFrame = kMaxPayload + kFrameOverhead;

// Room for the largest frame, for encoding without allocating.
using FrameBuffer = std::array<std::uint8_t, kMaxFrame>;

// Encodes the frame into `out` and returns the part of it the frame fills,
// or PayloadTooLong when the payload exceeds 512 bytes.
Result<std::span<const std::uint8_t>> encode_into(FrameBuffer& out, FrameType type,
                                                  std::uint8_t seq,
                                                  std::span<const std::uint8_t> payload);

// The frame bytes, or PayloadTooLong when the payload exceeds 512 bytes.
Result<std::vector<std::uint8_t>> encode(FrameType type, std::uint8_t seq,
                                         std::span<const std::uint8_t> payload);
// Same, for a raw type byte (the simulator and tests send unknown types).
Result<std::vector<std::uint8_t>> encode_raw(std::uint8_t type, std::uint8_t seq,
                                             std::span<const std::uint8_t> payload);

class FrameDecoder {
 public:
  enum class State : std::uint8_t { Hunt, Type, Seq, LenLo, LenHi, Payload, CrcLo, CrcHi };

  // Consumes every byte in order. For each intact frame of a known type it
  // calls sink(FrameType, seq, std::vector<uint8_t>&& payload); the sink may
  // move the payload out and keep it, or just read it. A partial frame is
  // kept for the next call.
  template <class Sink>
  void feed(std::span<const std::uint8_t> bytes, Sink&& sink);

  // Frames dropped for a bad checksum since the decoder was created.
  std::uint64_t checksum_errors() const { return checksum_errors_; }
  State state() const { return state_; }

 private:
  // Handles the last checksum byte; returns true when the frame is intact
  // and of a known type, ready to hand to the sink.
  bool finish_frame(std::uint8_t crc_hi);

  State state_ = State::Hunt;
  std::uint8_t type_ = 0;
  std::uint8_t seq_ = 0;
  std::uint8_t len_lo_ = 0;
  std::uint16_t length_ = 0;
  std::uint8_t crc_lo_ = 0;
  std::vector<std::uint8_t> payload_;
  std::uint64_t checksum_errors_ = 0;
};

template <class Sink>
void FrameDecoder::feed(std::span<const std::uint8_t> bytes, Sink&& sink) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  while (p < end) {
    switch (state_) {
      case State::Hunt: {
        // Skip noise in bulk: only a start byte ends the hunt.
        while (p < end && *p != kFrameStart) ++p;
        if (p == end) return;
        ++p;
        state_ = State::Type;
        break;
      }
      case State::Type:
        type_ = *p++;
        state_ = State::Seq;
        break;
      case State::Seq:
        seq_ = *p++;
        state_ = State::LenLo;
        break;
      case State::LenLo:
        len_lo_ = *p++;
        state_ = State::LenHi;
        break;
      case State::LenHi:
        length_ = static_cast<std::uint16_t>(*p++ << 8 | len_lo_);
        payload_.clear();
        if (length_ > kMaxPayload) {
          state_ = State::Hunt;
        } else {
          payload_.reserve(length_);
          state_ = length_ == 0 ? State::CrcLo : State::Payload;
        }
        break;
      case State::Payload: {
        // Copy as much of the payload as this chunk holds in one go.
        const std::size_t want = length_ - payload_.size();
        const std::size_t have = static_cast<std::size_t>(end - p);
        const std::size_t n = want < have ? want : have;
        payload_.insert(payload_.end(), p, p + n);
        p += n;
        if (payload_.size() == length_) state_ = State::CrcLo;
        break;
      }
      case State::CrcLo:
        crc_lo_ = *p++;
        state_ = State::CrcHi;
        break;
      case State::CrcHi:
        state_ = State::Hunt;
        if (finish_frame(*p++)) {
          // The sink may take the buffer (then the next frame gets a new
          // one) or only read it (then it is reused, and decoding the next
          // frame allocates nothing).
          sink(static_cast<FrameType>(type_), seq_, std::move(payload_));
          payload_.clear();
        }
        break;
    }
  }
}

}  // namespace tavrin
