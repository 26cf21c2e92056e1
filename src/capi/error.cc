#include "capi/error.h"

#include <array>

namespace tavrin::capi {

namespace {

// Status of each ErrorKind, indexed by the kind's number.
constexpr std::array<TavrinStatus, kErrorKindCount> kStatusOfKind = {
    TAVRIN_ERR_IO,                        // Io
    TAVRIN_ERR_NOT_FOUND,                 // NotFound
    TAVRIN_ERR_NO_VALID_REPLY,            // NoValidReply
    TAVRIN_ERR_PROTOCOL_VERSION,          // ProtocolVersion
    TAVRIN_ERR_TIMEOUT,                   // Timeout
    TAVRIN_ERR_DISCONNECTED,              // DeviceDisconnected
    TAVRIN_ERR_PAYLOAD_TOO_LONG,          // PayloadTooLong
    TAVRIN_ERR_LOCK_SCALE_RANGE,          // LockScaleRange
    TAVRIN_ERR_LOCK_SCALE_REVERSE,        // LockScaleReverse
    TAVRIN_ERR_CATCH_TABLE_FULL,          // CatchTableFull
    TAVRIN_ERR_EMPTY_SUBSCRIPTION,        // EmptySubscription
    TAVRIN_ERR_IMPERFECT_CLONE_OFF,       // ImperfectCloneOff
    TAVRIN_ERR_REWRITE_MASK_LENGTH,       // RewriteMaskLength
    TAVRIN_ERR_REWRITE_MATCH_TOO_LONG,    // RewriteMatchTooLong
    TAVRIN_ERR_REWRITE_RULES_FULL,        // RewriteRulesFull
    TAVRIN_ERR_REWRITE_POOL_FULL,         // RewritePoolFull
    TAVRIN_ERR_REWRITE_ACTION_CLASS,      // RewriteActionClass
    TAVRIN_ERR_REWRITE_HEAD_OVERFLOW,     // RewriteHeadOverflow
    TAVRIN_ERR_TRANSFORM_TARGET,          // TransformTarget
    TAVRIN_ERR_TRANSFORMS_FULL,           // TransformsFull
    TAVRIN_ERR_CAPTURE_ON_DECODED,        // CaptureOnDecoded
    TAVRIN_ERR_TRAFFIC_NOT_INPUT,         // TrafficNotInput
    TAVRIN_ERR_EVERYTHING_AS_INPUT,       // EverythingAsInput
    TAVRIN_ERR_DIRECTION_BEFORE_BEARING,  // DirectionBeforeBearing
    TAVRIN_ERR_RAW_DIRECTION,             // RawDirection
    TAVRIN_ERR_CLIP_FRAME_LIMIT,          // ClipFrameLimit
    TAVRIN_ERR_CLIP_FRAME_TOO_LARGE,      // ClipFrameTooLarge
    TAVRIN_ERR_CLIP_TRANSFER_LENGTH,      // ClipTransferLength
    TAVRIN_ERR_CLIP_PACKET_TRIGGER,       // BadClipPacketTrigger
    TAVRIN_ERR_BLANKET_SENTINEL,          // BlanketSentinel
    TAVRIN_ERR_INPUT_EDGES,               // InputEdges
    TAVRIN_ERR_UPDATE_FAILED,             // UpdateFailed
};

thread_local LastError t_last_error;

}  // namespace

LastError& last_error() { return t_last_error; }

void store_error(std::string_view message, std::uint8_t proto) {
  LastError& le = t_last_error;
  le.message.assign(message);
  le.proto = proto;
}

TavrinStatus succeed() {
  LastError& le = t_last_error;
  le.message.clear();
  le.proto = 0;
  return TAVRIN_OK;
}

TavrinStatus status_for(ErrorKind kind) {
  return kStatusOfKind[static_cast<std::size_t>(kind)];
}

TavrinStatus record(const Error& error) {
  store_error(error.message(), error.box_proto());
  return status_for(error.kind());
}

TavrinStatus reject(std::string_view message) {
  store_error(message, 0);
  return TAVRIN_ERR_INVALID_ARGUMENT;
}

}  // namespace tavrin::capi
