#include "error/error.h"

#include <fmt/format.h>

#include <cstring>

namespace tavrin {

Error Error::io(std::string_view text) {
  return Error(ErrorKind::Io, fmt::format("io error: {}", text));
}

Error Error::io_os(int errnum) { return io_os(errnum, {}, {}); }

Error Error::io_os(int errnum, std::string_view before, std::string_view after) {
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not point into buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  Error e = io(fmt::format("{}{} (os error {}){}", before, text, errnum, after));
  e.os_errno_ = errnum;
  return e;
}

Error Error::not_found() { return Error(ErrorKind::NotFound, "no tavrin device found"); }

Error Error::no_valid_reply() {
  return Error(ErrorKind::NoValidReply, "no reply to version query during handshake");
}

Error Error::protocol_version(std::uint8_t box_version) {
  Error e(ErrorKind::ProtocolVersion,
          fmt::format("unsupported protocol version {} (expected {})", box_version,
                      kProtocolVersion));
  e.box_proto_ = box_version;
  return e;
}

Error Error::timeout() { return Error(ErrorKind::Timeout, "query timed out"); }

Error Error::device_disconnected() {
  return Error(ErrorKind::DeviceDisconnected, "device disconnected");
}

Error Error::payload_too_long() {
  return Error(ErrorKind::PayloadTooLong,
               fmt::format("frame payload too long (max {} bytes)", kMaxPayload));
}

Error Error::lock_scale_range(std::int16_t scale, std::int16_t lowest, std::int16_t highest) {
  return Error(ErrorKind::LockScaleRange,
               fmt::format("lock scale {} is outside {} to {} (percent of the physical value "
                           "kept: 0 blocks, 100 passes, above amplifies, negative reverses)",
                           scale, lowest, highest));
}

Error Error::lock_scale_reverse(std::int16_t scale, std::uint8_t class_number) {
  return Error(ErrorKind::LockScaleReverse,
               fmt::format("lock scale {} reverses, but class {} carries one bit with nothing "
                           "to reverse; use 0 to block or 100 to pass",
                           scale, class_number));
}

Error Error::catch_table_full(std::size_t needed, std::size_t held) {
  return Error(ErrorKind::CatchTableFull,
               fmt::format("subscription needs {} catch entries; the box holds {}", needed,
                           held));
}

Error Error::empty_subscription() {
  return Error(ErrorKind::EmptySubscription, "a catch subscription needs at least one filter");
}

Error Error::imperfect_clone_off() {
  return Error(ErrorKind::ImperfectCloneOff,
               "advanced control (§3.14) needs the imperfect-clone opt-in, which the box "
               "reports off; call allow_imperfect_clones(true) first");
}

Error Error::rewrite_mask_length(std::size_t match_len, std::size_t mask_len) {
  return Error(ErrorKind::RewriteMaskLength,
               fmt::format("rewrite match and mask differ in length (match {}, mask {})",
                           match_len, mask_len));
}

Error Error::rewrite_match_too_long(std::size_t match_len, std::size_t most) {
  return Error(ErrorKind::RewriteMatchTooLong,
               fmt::format("rewrite match has {} bytes; at most {} are compared", match_len,
                           most));
}

Error Error::rewrite_rules_full(std::size_t slots) {
  return Error(ErrorKind::RewriteRulesFull,
               fmt::format("all {} rewrite rules are in use; remove one first", slots));
}

Error Error::rewrite_pool_full(std::size_t payload_len, std::size_t left, std::size_t pool) {
  return Error(ErrorKind::RewritePoolFull,
               fmt::format("rewrite payload of {} bytes exceeds the {} bytes left in the "
                           "{}-byte pool; remove a rule or shorten a payload first",
                           payload_len, left, pool));
}

Error Error::rewrite_action_class(std::string_view action, std::string_view cls) {
  return Error(ErrorKind::RewriteActionClass,
               fmt::format("{} is not valid on a {} rewrite rule", action, cls));
}

Error Error::rewrite_head_overflow(std::string_view action, std::size_t payload_len,
                                   std::size_t offset, std::size_t head,
                                   std::string_view cls) {
  return Error(ErrorKind::RewriteHeadOverflow,
               fmt::format("{} rewrite payload of {} bytes at offset {} exceeds the {}-byte "
                           "head the box holds for a {} rule",
                           action, payload_len, offset, head, cls));
}

Error Error::transform_target(std::string_view op, std::string_view source,
                              std::string_view dest) {
  return Error(ErrorKind::TransformTarget,
               fmt::format("{} transform cannot address {} → {}: swap takes two axes; remap "
                           "takes axis→axis, button→button, button→key or button→media; "
                           "neither takes one field as both ends. To weigh a field, use scale",
                           op, source, dest));
}

Error Error::transforms_full(std::size_t held) {
  return Error(ErrorKind::TransformsFull,
               fmt::format("{} transforms already held for this device; remove one first. The "
                           "count is host-side and can include an entry the box refused for "
                           "naming a field the clone does not declare; query_transforms "
                           "reports what the box has",
                           held));
}

Error Error::capture_on_decoded(std::string_view catch_class) {
  return Error(ErrorKind::CaptureOnDecoded,
               fmt::format("{} arrives decoded with no packet, so a capture on it does nothing",
                           catch_class));
}

Error Error::traffic_not_input(std::string_view catch_class) {
  return Error(ErrorKind::TrafficNotInput,
               fmt::format("{} is traffic and cannot be decoded to an input edge; use "
                           "catch_events",
                           catch_class));
}

Error Error::everything_as_input() {
  return Error(ErrorKind::EverythingAsInput,
               "CatchFilter::everything() covers traffic as well as input; use "
               "CatchFilter::all_input()");
}

Error Error::direction_before_bearing(std::string_view direction, std::string_view addressed) {
  return Error(ErrorKind::DirectionBeforeBearing,
               fmt::format("{} is measured against the bearing at emit time, which a {} is "
                           "addressed before; use Both, Positive or Negative",
                           direction, addressed));
}

Error Error::raw_direction(std::string_view direction) {
  return Error(ErrorKind::RawDirection,
               fmt::format("raw injection needs one endpoint flow, Direction::IN or "
                           "Direction::OUT; {} is neither",
                           direction));
}

Error Error::clip_frame_limit(std::size_t count, std::string_view what, std::size_t limit) {
  return Error(ErrorKind::ClipFrameLimit,
               fmt::format("clip frame has {} {}, over the limit of {}", count, what, limit));
}

Error Error::clip_frame_too_large(std::size_t encoded_len) {
  return Error(ErrorKind::ClipFrameTooLarge,
               fmt::format("clip frame encodes to {} bytes, over the {} one append carries; "
                           "split it across frames",
                           encoded_len, kMaxPayload));
}

Error Error::clip_transfer_length(std::size_t needed, std::size_t given) {
  return Error(ErrorKind::ClipTransferLength,
               fmt::format("clip transfer needs {} data bytes and has {}: wLength for an OUT "
                           "request, none for an IN one",
                           needed, given));
}

Error Error::bad_clip_packet_trigger(std::string_view reason) {
  return Error(ErrorKind::BadClipPacketTrigger, fmt::format("a clip packet trigger {}", reason));
}

Error Error::blanket_sentinel(std::uint16_t id, std::string_view catch_class) {
  return Error(ErrorKind::BlanketSentinel,
               fmt::format("id 0x{:04X} is the wire's blanket sentinel; an exact {} "
                           "subscription to it would address the whole class",
                           id, catch_class));
}

Error Error::input_edges() {
  return Error(ErrorKind::InputEdges,
               "input subscription must cover both edges: without the release a fresh press "
               "looks like a chord, and without the opposite sign an axis never returns to "
               "rest. Drop the direction and match on Input::Press or the delta's sign");
}

Error Error::update_failed(std::uint8_t step, std::string_view reason) {
  return Error(ErrorKind::UpdateFailed,
               fmt::format("{} failed: {}", update_step_name(step), reason));
}

std::string_view update_step_name(std::uint8_t step) {
  switch (step) {
    case 0: return "starting the transfer";
    case 1: return "sending the firmware";
    case 2: return "finishing the transfer";
    case 3: return "cancelling the transfer";
    case 4: return "activating";
    default: return "the update";
  }
}

}  // namespace tavrin
