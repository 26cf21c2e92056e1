/*
 * Builds each Error by filling its kind's message format from error_kinds.h with the factory's
 * arguments. io_os and protocol_version also record the raw errno or the box's version on the
 * returned value, and update_step_name turns a step number into the words used in UpdateFailed
 * messages.
 */
#include "error/error.h"

#include <fmt/format.h>

#include <cstring>

namespace tavrin {

// The kind's format comes from message_format(K), and the arguments fill its {} marks in order; a
// factory with no arguments gets the fixed text.
template <ErrorKind K, class... Args>
Error Error::make(Args&&... args) {
  return Error(K, fmt::format(message_format(K), std::forward<Args>(args)...));
}

Error Error::io(std::string_view text) { return make<ErrorKind::Io>(text); }

// The same as the worded form, with empty text before and after.
Error Error::io_os(int errnum) { return io_os(errnum, {}, {}); }

// The description is built first and passed to io, so the "io error: " prefix comes in front of
// `before`; with errno 2 and before "x: " on glibc the message is "io error: x: No such file or
// directory (os error 2)".
Error Error::io_os(int errnum, std::string_view before, std::string_view after) {
  // 256 bytes is the room given to strerror_r for the description.
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not point into buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  Error e = io(fmt::format("{}{} (os error {}){}", before, text, errnum, after));
  // Set after make, which leaves os_errno_ at 0, so only errors built here carry an errno.
  e.os_errno_ = errnum;
  return e;
}

Error Error::not_found() { return make<ErrorKind::NotFound>(); }

Error Error::no_valid_reply() { return make<ErrorKind::NoValidReply>(); }

// The message shows both versions, e.g. a box on 7 gives "unsupported protocol version 7 (expected
// 9)"; box_proto_ keeps the 7 for callers.
Error Error::protocol_version(std::uint8_t box_version) {
  Error e = make<ErrorKind::ProtocolVersion>(box_version, kProtocolVersion);
  e.box_proto_ = box_version;
  return e;
}

Error Error::timeout() { return make<ErrorKind::Timeout>(); }

Error Error::device_disconnected() { return make<ErrorKind::DeviceDisconnected>(); }

// The limit in the message is kMaxPayload, so it reads "frame payload too long (max 512 bytes)".
Error Error::payload_too_long() { return make<ErrorKind::PayloadTooLong>(kMaxPayload); }

Error Error::lock_scale_range(std::int16_t scale, std::int16_t lowest, std::int16_t highest) {
  return make<ErrorKind::LockScaleRange>(scale, lowest, highest);
}

Error Error::lock_scale_reverse(std::int16_t scale, std::uint8_t class_number) {
  return make<ErrorKind::LockScaleReverse>(scale, class_number);
}

Error Error::catch_table_full(std::size_t needed, std::size_t held) {
  return make<ErrorKind::CatchTableFull>(needed, held);
}

Error Error::empty_subscription() { return make<ErrorKind::EmptySubscription>(); }

Error Error::imperfect_clone_off() { return make<ErrorKind::ImperfectCloneOff>(); }

Error Error::rewrite_mask_length(std::size_t match_len, std::size_t mask_len) {
  return make<ErrorKind::RewriteMaskLength>(match_len, mask_len);
}

Error Error::rewrite_match_too_long(std::size_t match_len, std::size_t most) {
  return make<ErrorKind::RewriteMatchTooLong>(match_len, most);
}

Error Error::rewrite_rules_full(std::size_t slots) {
  return make<ErrorKind::RewriteRulesFull>(slots);
}

Error Error::rewrite_pool_full(std::size_t payload_len, std::size_t left, std::size_t pool) {
  return make<ErrorKind::RewritePoolFull>(payload_len, left, pool);
}

Error Error::rewrite_action_class(std::string_view action, std::string_view cls) {
  return make<ErrorKind::RewriteActionClass>(action, cls);
}

Error Error::rewrite_head_overflow(std::string_view action, std::size_t payload_len,
                                   std::size_t offset, std::size_t head,
                                   std::string_view cls) {
  return make<ErrorKind::RewriteHeadOverflow>(action, payload_len, offset, head, cls);
}

Error Error::transform_target(std::string_view op, std::string_view source,
                              std::string_view dest) {
  return make<ErrorKind::TransformTarget>(op, source, dest);
}

Error Error::transforms_full(std::size_t held) { return make<ErrorKind::TransformsFull>(held); }

Error Error::capture_on_decoded(std::string_view catch_class) {
  return make<ErrorKind::CaptureOnDecoded>(catch_class);
}

Error Error::traffic_not_input(std::string_view catch_class) {
  return make<ErrorKind::TrafficNotInput>(catch_class);
}

Error Error::everything_as_input() { return make<ErrorKind::EverythingAsInput>(); }

Error Error::direction_before_bearing(std::string_view direction, std::string_view addressed) {
  return make<ErrorKind::DirectionBeforeBearing>(direction, addressed);
}

Error Error::raw_direction(std::string_view direction) {
  return make<ErrorKind::RawDirection>(direction);
}

Error Error::clip_frame_limit(std::size_t count, std::string_view what, std::size_t limit) {
  return make<ErrorKind::ClipFrameLimit>(count, what, limit);
}

Error Error::clip_frame_too_large(std::size_t encoded_len) {
  // The encoded length is set against kMaxPayload, e.g. 600 gives "clip frame encodes to 600
  // bytes, over the 512 one append carries".
  return make<ErrorKind::ClipFrameTooLarge>(encoded_len, kMaxPayload);
}

Error Error::clip_transfer_length(std::size_t needed, std::size_t given) {
  return make<ErrorKind::ClipTransferLength>(needed, given);
}

Error Error::bad_clip_packet_trigger(std::string_view reason) {
  return make<ErrorKind::BadClipPacketTrigger>(reason);
}

// The id is printed as four upper-case hex digits, so 255 shows as 0x00FF.
Error Error::blanket_sentinel(std::uint16_t id, std::string_view catch_class) {
  return make<ErrorKind::BlanketSentinel>(id, catch_class);
}

Error Error::input_edges() { return make<ErrorKind::InputEdges>(); }

// The step number is turned into words here, so update_failed(1, "r") gives "sending the firmware
// failed: r".
Error Error::update_failed(std::uint8_t step, std::string_view reason) {
  return make<ErrorKind::UpdateFailed>(update_step_name(step), reason);
}

// Steps 0 to 4 have their own names; any other number falls back to "the update", so the message
// still reads "the update failed: ...".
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
