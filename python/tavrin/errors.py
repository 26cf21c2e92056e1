"""The exceptions a failing call raises; every one is a TavrinError.

Every function of the library that can fail returns a status; the binding
turns any status but success into an exception of the class STATUS_ERRORS
names for it. Each carries the status number, its name as the library
gives it (tavrin_status_name) and the library's message for the failure
(tavrin_last_error_message, read on the failing thread).

The package checks arguments before it calls the library: a value outside
what the C argument holds raises InvalidArgumentError (also a ValueError),
a value of the wrong type ArgumentTypeError (also a TypeError), a call on a
closed object HandleClosedError; each names the argument and sends nothing.
A stream's recv(timeout) that runs out raises TavrinTimeoutError (also a
TimeoutError).
"""
from __future__ import annotations

import builtins
import ctypes
import enum
import threading
from typing import Optional

from ._lib import lib


class Status(enum.IntEnum):
    """The library's status codes (TavrinStatus). 11 is never used."""

    OK = 0
    ERR_IO = 1
    ERR_NOT_FOUND = 2
    ERR_NO_VALID_REPLY = 3
    ERR_PROTOCOL_VERSION = 4
    ERR_TIMEOUT = 5
    ERR_DISCONNECTED = 6
    ERR_PAYLOAD_TOO_LONG = 7
    ERR_UPDATE_FAILED = 8
    ERR_INVALID_ARGUMENT = 9
    ERR_INTERNAL = 10
    ERR_CATCH_TABLE_FULL = 12
    ERR_EMPTY_SUBSCRIPTION = 13
    ERR_CAPTURE_ON_DECODED = 14
    ERR_TRAFFIC_NOT_INPUT = 15
    ERR_EVERYTHING_AS_INPUT = 16
    ERR_INPUT_EDGES = 17
    ERR_BLANKET_SENTINEL = 18
    ERR_DIRECTION_BEFORE_BEARING = 19
    ERR_LOCK_SCALE_RANGE = 20
    ERR_LOCK_SCALE_REVERSE = 21
    ERR_IMPERFECT_CLONE_OFF = 22
    ERR_REWRITE_MASK_LENGTH = 23
    ERR_REWRITE_ACTION_CLASS = 24
    ERR_REWRITE_HEAD_OVERFLOW = 25
    ERR_REWRITE_RULES_FULL = 26
    ERR_TRANSFORM_TARGET = 27
    ERR_TRANSFORMS_FULL = 28
    ERR_RAW_DIRECTION = 29
    ERR_CLIP_FRAME_LIMIT = 30
    ERR_CLIP_FRAME_TOO_LARGE = 31
    ERR_CLIP_TRANSFER_LENGTH = 32
    ERR_CLIP_PACKET_TRIGGER = 33
    ERR_REWRITE_MATCH_TOO_LONG = 34
    ERR_REWRITE_POOL_FULL = 35


def status_name(status: int) -> str:
    """The constant's name as the library spells it ("TAVRIN_ERR_TIMEOUT");
    "TAVRIN_ERR_UNKNOWN" for a value the library does not know."""
    return lib.tavrin_status_name(status).decode()


def last_error_message() -> str:
    """The calling thread's last-error message (empty after a success)."""
    length = lib.tavrin_last_error_message(None, 0)
    buf = ctypes.create_string_buffer(length + 1)
    lib.tavrin_last_error_message(buf, length + 1)
    return buf.raw[:length].decode("utf-8", "replace")


class TavrinError(Exception):
    """A libtavrin call failed.

    status: the TavrinStatus number; name: its name ("TAVRIN_ERR_IO");
    message: the library's text for this failure.
    """

    status: int = -1

    def __init__(self, status: int, message: str) -> None:
        super().__init__(f"{message} ({status_name(status)})")
        self.status = status
        self.name = status_name(status)
        self.message = message


class TransportError(TavrinError):
    """Input/output error of the serial transport (also while reconnecting)."""


class NotFoundError(TavrinError, LookupError):
    """No box port found, or no box matches the id asked for."""


class NoValidReplyError(TavrinError):
    """The version query went unanswered, or a reply was malformed or of another kind."""


class ProtocolVersionError(TavrinError):
    """The box speaks another protocol version; box_version says which."""

    def __init__(self, status: int, message: str, box_version: int = 0) -> None:
        super().__init__(status, message)
        self.box_version = box_version


class TavrinTimeoutError(TavrinError, builtins.TimeoutError):
    """A query or transfer got no reply in time, or a stream's recv(timeout)
    had nothing within its timeout. Also a builtin TimeoutError."""


class DisconnectedError(TavrinError):
    """A stream or update queue was closed by the session, or the box went
    away while stage_firmware(..., give_up_when_gone=True) waited for it.
    In that second case `abandoned` is the thread still inside the
    library's staging step (a threading.Thread: join() waits for the step
    to end); otherwise it is None."""

    abandoned: Optional[threading.Thread] = None


class PayloadTooLongError(TavrinError, ValueError):
    """A frame payload over 512 bytes was asked for."""


class UpdateFailedError(TavrinError):
    """A firmware-update step failed; the message names the step and reason."""


class InvalidArgumentError(TavrinError, ValueError):
    """An argument out of its range: refused by this package before the
    call (argument names it, and the message gives the value and the range
    allowed) or by the library (argument is None). Nothing was sent."""

    argument: Optional[str] = None

    @classmethod
    def of_argument(cls, argument: str, message: str) -> "InvalidArgumentError":
        error = cls(Status.ERR_INVALID_ARGUMENT, message)
        error.argument = argument
        return error


class ArgumentTypeError(TavrinError, TypeError):
    """An argument of the wrong type, refused by this package before the
    call; argument names it and the message says what it takes. Nothing was
    sent. Its status is ERR_INVALID_ARGUMENT, as the library would report."""

    def __init__(self, argument: str, message: str) -> None:
        super().__init__(Status.ERR_INVALID_ARGUMENT, message)
        self.argument = argument


class HandleClosedError(InvalidArgumentError):
    """A call on a device, stream, clip, frame, builder or timeline that was
    closed already. Nothing was sent."""

    def __init__(self, what: str) -> None:
        super().__init__(Status.ERR_INVALID_ARGUMENT, f"the {what} is closed")


class InternalError(TavrinError):
    """An internal fault was caught before it reached the caller."""


class RefusedError(TavrinError, ValueError):
    """The library refused a request its checks do not allow; nothing was sent."""


class CatchTableFullError(RefusedError):
    """A catch subscription needs more catch-table entries than the box holds."""


class EmptySubscriptionError(RefusedError):
    """A catch subscription was asked for with no filter."""


class CaptureOnDecodedError(RefusedError):
    """A capture was asked for on a class that arrives decoded, with no packet."""


class TrafficNotInputError(RefusedError):
    """A traffic class was asked for as decoded input edges."""


class EverythingAsInputError(RefusedError):
    """The everything filter was used for an input subscription."""


class InputEdgesError(RefusedError):
    """An input subscription does not cover both edges of its input."""


class BlanketSentinelError(RefusedError):
    """An exact subscription names id 0xFFFF, the wire's whole-class sentinel."""


class DirectionBeforeBearingError(RefusedError):
    """With or Against was used where the bearing is not known yet."""


class LockScaleRangeError(RefusedError):
    """A lock scale outside -255 to 255."""


class LockScaleReverseError(RefusedError):
    """A negative (reversing) lock scale on a one-bit usage class."""


class ImperfectCloneOffError(RefusedError):
    """The command needs the imperfect-clone opt-in, which the box reports off."""


class RewriteMaskLengthError(RefusedError):
    """A rewrite rule's match and mask differ in length."""


class RewriteActionClassError(RefusedError):
    """A rewrite action that the rule's class does not allow."""


class RewriteHeadOverflowError(RefusedError):
    """A rewrite payload reaches past the packet head the box holds."""


class RewriteRulesFullError(RefusedError):
    """Every rewrite rule slot of the box is in use."""


class TransformTargetError(RefusedError):
    """A transform's source and destination do not fit its operation."""


class TransformsFullError(RefusedError):
    """The session already holds as many transforms as the box takes."""


class RawDirectionError(RefusedError):
    """A raw report needs one endpoint flow, IN or OUT."""


class ClipFrameLimitError(RefusedError):
    """A clip frame holds more items of one kind than a frame may."""


class ClipFrameTooLargeError(RefusedError):
    """A clip frame encodes to more than one append carries."""


class ClipTransferLengthError(RefusedError):
    """A clip control transfer's data does not match its setup packet."""


class ClipPacketTriggerError(RefusedError):
    """A clip packet trigger is malformed; the message says how."""


class RewriteMatchTooLongError(RefusedError):
    """A rewrite match longer than the bytes the box compares."""


class RewritePoolFullError(RefusedError):
    """A rewrite payload does not fit in what is left of the box's payload pool."""


# The exception class of every failure status. A status missing here (one a
# newer library adds) raises the base TavrinError.
STATUS_ERRORS: dict[Status, type[TavrinError]] = {
    Status.ERR_IO: TransportError,
    Status.ERR_NOT_FOUND: NotFoundError,
    Status.ERR_NO_VALID_REPLY: NoValidReplyError,
    Status.ERR_PROTOCOL_VERSION: ProtocolVersionError,
    Status.ERR_TIMEOUT: TavrinTimeoutError,
    Status.ERR_DISCONNECTED: DisconnectedError,
    Status.ERR_PAYLOAD_TOO_LONG: PayloadTooLongError,
    Status.ERR_UPDATE_FAILED: UpdateFailedError,
    Status.ERR_INVALID_ARGUMENT: InvalidArgumentError,
    Status.ERR_INTERNAL: InternalError,
    Status.ERR_CATCH_TABLE_FULL: CatchTableFullError,
    Status.ERR_EMPTY_SUBSCRIPTION: EmptySubscriptionError,
    Status.ERR_CAPTURE_ON_DECODED: CaptureOnDecodedError,
    Status.ERR_TRAFFIC_NOT_INPUT: TrafficNotInputError,
    Status.ERR_EVERYTHING_AS_INPUT: EverythingAsInputError,
    Status.ERR_INPUT_EDGES: InputEdgesError,
    Status.ERR_BLANKET_SENTINEL: BlanketSentinelError,
    Status.ERR_DIRECTION_BEFORE_BEARING: DirectionBeforeBearingError,
    Status.ERR_LOCK_SCALE_RANGE: LockScaleRangeError,
    Status.ERR_LOCK_SCALE_REVERSE: LockScaleReverseError,
    Status.ERR_IMPERFECT_CLONE_OFF: ImperfectCloneOffError,
    Status.ERR_REWRITE_MASK_LENGTH: RewriteMaskLengthError,
    Status.ERR_REWRITE_ACTION_CLASS: RewriteActionClassError,
    Status.ERR_REWRITE_HEAD_OVERFLOW: RewriteHeadOverflowError,
    Status.ERR_REWRITE_RULES_FULL: RewriteRulesFullError,
    Status.ERR_TRANSFORM_TARGET: TransformTargetError,
    Status.ERR_TRANSFORMS_FULL: TransformsFullError,
    Status.ERR_RAW_DIRECTION: RawDirectionError,
    Status.ERR_CLIP_FRAME_LIMIT: ClipFrameLimitError,
    Status.ERR_CLIP_FRAME_TOO_LARGE: ClipFrameTooLargeError,
    Status.ERR_CLIP_TRANSFER_LENGTH: ClipTransferLengthError,
    Status.ERR_CLIP_PACKET_TRIGGER: ClipPacketTriggerError,
    Status.ERR_REWRITE_MATCH_TOO_LONG: RewriteMatchTooLongError,
    Status.ERR_REWRITE_POOL_FULL: RewritePoolFullError,
}
for _status, _cls in STATUS_ERRORS.items():
    _cls.status = int(_status)
ArgumentTypeError.status = int(Status.ERR_INVALID_ARGUMENT)


def error_for(status: int, message: Optional[str] = None) -> TavrinError:
    """The exception for a failed call's status, with the calling thread's
    last-error message unless one is given."""
    text = last_error_message() if message is None else message
    try:
        cls = STATUS_ERRORS[Status(status)]
    except (ValueError, KeyError):
        cls = TavrinError
    if cls is ProtocolVersionError:
        return ProtocolVersionError(status, text, lib.tavrin_last_error_proto_ver())
    return cls(status, text)


def check(status: int) -> None:
    """Raises the exception for status unless it is success."""
    if status != Status.OK:
        raise error_for(status)

__all__ = [
    "Status",
    "TavrinError",
    "TransportError",
    "NotFoundError",
    "NoValidReplyError",
    "ProtocolVersionError",
    "TavrinTimeoutError",
    "DisconnectedError",
    "PayloadTooLongError",
    "UpdateFailedError",
    "InvalidArgumentError",
    "ArgumentTypeError",
    "HandleClosedError",
    "InternalError",
    "RefusedError",
    "CatchTableFullError",
    "EmptySubscriptionError",
    "CaptureOnDecodedError",
    "TrafficNotInputError",
    "EverythingAsInputError",
    "InputEdgesError",
    "BlanketSentinelError",
    "DirectionBeforeBearingError",
    "LockScaleRangeError",
    "LockScaleReverseError",
    "ImperfectCloneOffError",
    "RewriteMaskLengthError",
    "RewriteActionClassError",
    "RewriteHeadOverflowError",
    "RewriteRulesFullError",
    "TransformTargetError",
    "TransformsFullError",
    "RawDirectionError",
    "ClipFrameLimitError",
    "ClipFrameTooLargeError",
    "ClipTransferLengthError",
    "ClipPacketTriggerError",
    "RewriteMatchTooLongError",
    "RewritePoolFullError",
    "STATUS_ERRORS",
    "status_name",
    "last_error_message",
]
