// The one list of error kinds: each kind with the C status it becomes and
// the format of its message ({} marks a carried value, in printing order).
//
//   X(Kind, STATUS, "message format")
//
// STATUS is the status constant's name without its TAVRIN_ prefix. From this
// list come ErrorKind and its count (error.h), the message of every factory
// (error.cc), the status mapping and status names (capi/error.cc) and the
// table tests; a kind without a status or a format does not compile.
// The order is the kinds' numbering, fixed: 0 to 31.
#pragma once

// clang-format off
#define TAVRIN_ERROR_KINDS(X) \
  X(Io, ERR_IO, "io error: {}") \
  X(NotFound, ERR_NOT_FOUND, "no tavrin device found") \
  X(NoValidReply, ERR_NO_VALID_REPLY, "no reply to version query during handshake") \
  X(ProtocolVersion, ERR_PROTOCOL_VERSION, "unsupported protocol version {} (expected {})") \
  X(Timeout, ERR_TIMEOUT, "query timed out") \
  X(DeviceDisconnected, ERR_DISCONNECTED, "device disconnected") \
  X(PayloadTooLong, ERR_PAYLOAD_TOO_LONG, "frame payload too long (max {} bytes)") \
  X(LockScaleRange, ERR_LOCK_SCALE_RANGE, \
    "lock scale {} is outside {} to {} (percent of the physical value kept: 0 blocks, " \
    "100 passes, above amplifies, negative reverses)") \
  X(LockScaleReverse, ERR_LOCK_SCALE_REVERSE, \
    "lock scale {} reverses, but class {} carries one bit with nothing to reverse; use 0 " \
    "to block or 100 to pass") \
  X(CatchTableFull, ERR_CATCH_TABLE_FULL, "subscription needs {} catch entries; the box holds {}") \
  X(EmptySubscription, ERR_EMPTY_SUBSCRIPTION, "a catch subscription needs at least one filter") \
  X(ImperfectCloneOff, ERR_IMPERFECT_CLONE_OFF, \
    "advanced control (§3.14) needs the imperfect-clone opt-in, which the box reports off; " \
    "call allow_imperfect_clones(true) first") \
  X(RewriteMaskLength, ERR_REWRITE_MASK_LENGTH, \
    "rewrite match and mask differ in length (match {}, mask {})") \
  X(RewriteMatchTooLong, ERR_REWRITE_MATCH_TOO_LONG, \
    "rewrite match has {} bytes; at most {} are compared") \
  X(RewriteRulesFull, ERR_REWRITE_RULES_FULL, "all {} rewrite rules are in use; remove one first") \
  X(RewritePoolFull, ERR_REWRITE_POOL_FULL, \
    "rewrite payload of {} bytes exceeds the {} bytes left in the {}-byte pool; remove a " \
    "rule or shorten a payload first") \
  X(RewriteActionClass, ERR_REWRITE_ACTION_CLASS, "{} is not valid on a {} rewrite rule") \
  X(RewriteHeadOverflow, ERR_REWRITE_HEAD_OVERFLOW, \
    "{} rewrite payload of {} bytes at offset {} exceeds the {}-byte head the box holds " \
    "for a {} rule") \
  X(TransformTarget, ERR_TRANSFORM_TARGET, \
    "{} transform cannot address {} → {}: swap takes two axes; remap takes axis→axis, " \
    "button→button, button→key or button→media; neither takes one field as both ends. To " \
    "weigh a field, use scale") \
  X(TransformsFull, ERR_TRANSFORMS_FULL, \
    "{} transforms already held for this device; remove one first. The count is host-side " \
    "and can include an entry the box refused for naming a field the clone does not " \
    "declare; query_transforms reports what the box has") \
  X(CaptureOnDecoded, ERR_CAPTURE_ON_DECODED, \
    "{} arrives decoded with no packet, so a capture on it does nothing") \
  X(TrafficNotInput, ERR_TRAFFIC_NOT_INPUT, \
    "{} is traffic and cannot be decoded to an input edge; use catch_events") \
  X(EverythingAsInput, ERR_EVERYTHING_AS_INPUT, \
    "CatchFilter::everything() covers traffic as well as input; use " \
    "CatchFilter::all_input()") \
  X(DirectionBeforeBearing, ERR_DIRECTION_BEFORE_BEARING, \
    "{} is measured against the bearing at emit time, which a {} is addressed before; use " \
    "Both, Positive or Negative") \
  X(RawDirection, ERR_RAW_DIRECTION, \
    "raw injection needs one endpoint flow, Direction::IN or Direction::OUT; {} is neither") \
  X(ClipFrameLimit, ERR_CLIP_FRAME_LIMIT, "clip frame has {} {}, over the limit of {}") \
  X(ClipFrameTooLarge, ERR_CLIP_FRAME_TOO_LARGE, \
    "clip frame encodes to {} bytes, over the {} one append carries; split it across frames") \
  X(ClipTransferLength, ERR_CLIP_TRANSFER_LENGTH, \
    "clip transfer needs {} data bytes and has {}: wLength for an OUT request, none for an " \
    "IN one") \
  X(BadClipPacketTrigger, ERR_CLIP_PACKET_TRIGGER, "a clip packet trigger {}") \
  X(BlanketSentinel, ERR_BLANKET_SENTINEL, \
    "id 0x{:04X} is the wire's blanket sentinel; an exact {} subscription to it would " \
    "address the whole class") \
  X(InputEdges, ERR_INPUT_EDGES, \
    "input subscription must cover both edges: without the release a fresh press looks " \
    "like a chord, and without the opposite sign an axis never returns to rest. Drop the " \
    "direction and match on Input::Press or the delta's sign") \
  X(UpdateFailed, ERR_UPDATE_FAILED, "{} failed: {}")
// clang-format on
