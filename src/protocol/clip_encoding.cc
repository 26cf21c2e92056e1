#include "protocol/clip_encoding.h"

#include <string>

#include "util/little_endian.h"

namespace tavrin {

namespace {

constexpr std::uint8_t kGapMarker = 0x00;
constexpr std::uint8_t kFlagMotion = 0x01;
constexpr std::uint8_t kFlagWheel = 0x02;
constexpr std::uint8_t kFlagEdges = 0x04;
constexpr std::uint8_t kFlagPan = 0x08;
constexpr std::uint8_t kFlagRaw = 0x10;
constexpr std::uint8_t kFlagTransfers = 0x20;
constexpr std::uint8_t kEndpointMask = 0x0F;

void put16(Bytes& out, std::int16_t value) { append_le16(out, static_cast<std::uint16_t>(value)); }

std::uint8_t frame_flags(const ClipFrame& f) {
  std::uint8_t flags = 0;
  if (f.dx() != 0 || f.dy() != 0) flags |= kFlagMotion;
  if (f.wheel() != 0) flags |= kFlagWheel;
  if (f.pan() != 0) flags |= kFlagPan;
  if (!f.edges().empty()) flags |= kFlagEdges;
  if (!f.raw_reports().empty()) flags |= kFlagRaw;
  if (!f.transfers().empty()) flags |= kFlagTransfers;
  // Nothing but (perhaps) a zero motion: send the motion, so the flags
  // byte is never the gap marker.
  if ((flags & kFlagTransfers) == 0 && flags <= kFlagMotion) flags = kFlagMotion;
  return flags;
}

void encode_frame(const ClipFrame& f, Bytes& out) {
  const std::uint8_t flags = frame_flags(f);
  out.push_back(flags);
  if (flags & kFlagMotion) {
    put16(out, f.dx());
    put16(out, f.dy());
  }
  if (flags & kFlagWheel) put16(out, f.wheel());
  if (flags & kFlagPan) put16(out, f.pan());
  if (flags & kFlagEdges) {
    out.push_back(static_cast<std::uint8_t>(f.edges().size()));
    for (const auto& [usage, action] : f.edges()) {
      const auto wire = usage.wire();
      out.insert(out.end(), wire.begin(), wire.end());
      out.push_back(raw(action));
    }
  }
  if (flags & kFlagRaw) {
    out.push_back(static_cast<std::uint8_t>(f.raw_reports().size()));
    for (const RawItem& r : f.raw_reports()) {
      out.push_back(static_cast<std::uint8_t>(r.endpoint & kEndpointMask));
      out.push_back(raw(r.direction));
      append_le16(out, static_cast<std::uint16_t>(r.data.size()));
      out.insert(out.end(), r.data.begin(), r.data.end());
    }
  }
  if (flags & kFlagTransfers) {
    out.push_back(static_cast<std::uint8_t>(f.transfers().size()));
    for (const TransferItem& t : f.transfers()) {
      out.push_back(t.target);
      const auto setup = t.setup.wire();
      out.insert(out.end(), setup.begin(), setup.end());
      out.insert(out.end(), t.data.begin(), t.data.end());
    }
  }
}

Status validate_raw(const RawItem& r) {
  if (r.direction == Direction::Both) return Error::raw_direction(to_string(r.direction));
  if (is_bearing_relative(r.direction)) {
    return Error::direction_before_bearing(to_string(r.direction), "raw endpoint");
  }
  return {};
}

Status validate_transfer(const TransferItem& t) {
  const std::size_t needed = t.setup.is_in() ? 0 : t.setup.length;
  if (t.data.size() != needed) return Error::clip_transfer_length(needed, t.data.size());
  return {};
}

}  // namespace

Status validate_clip_frame(const ClipFrame& frame) {
  if (frame.edges().size() > kClipMaxEdges) {
    return Error::clip_frame_limit(frame.edges().size(), "edges", kClipMaxEdges);
  }
  if (frame.raw_reports().size() > kClipMaxRawReports) {
    return Error::clip_frame_limit(frame.raw_reports().size(), "raw reports", kClipMaxRawReports);
  }
  for (const RawItem& r : frame.raw_reports()) TAVRIN_TRY(validate_raw(r));
  for (const TransferItem& t : frame.transfers()) TAVRIN_TRY(validate_transfer(t));
  const std::size_t len = frame.byte_len();
  if (len > kClipMaxChunk) return Error::clip_frame_too_large(len);
  return {};
}

void encode_clip_entry(const ClipEntry& entry, Bytes& out) {
  if (const auto* frame = std::get_if<ClipFrame>(&entry)) {
    encode_frame(*frame, out);
    return;
  }
  out.push_back(kGapMarker);
  append_le16(out, std::get<ClipGap>(entry).value);
}

Result<std::vector<Bytes>> clip_append_chunks(const ClipBuilder& builder) {
  for (const ClipEntry& entry : builder.entries()) {
    if (const auto* frame = std::get_if<ClipFrame>(&entry)) TAVRIN_TRY(validate_clip_frame(*frame));
  }
  std::vector<Bytes> chunks;
  Bytes current;
  Bytes encoded;
  for (const ClipEntry& entry : builder.entries()) {
    encoded.clear();
    encode_clip_entry(entry, encoded);
    if (!current.empty() && current.size() + encoded.size() > kClipMaxChunk) {
      chunks.push_back(std::move(current));
      current.clear();
    }
    current.insert(current.end(), encoded.begin(), encoded.end());
  }
  if (!current.empty()) chunks.push_back(std::move(current));
  return chunks;
}

}  // namespace tavrin
