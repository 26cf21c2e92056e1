"""Enumerations and records of libtavrin as Python values.

Records come back from the library as frozen dataclasses with named
fields; each converts to its C record (_to_c) and back (_from_c). Values
that name one of the header's constants are IntEnums, so they compare
equal to the plain numbers the box sends.
"""
from __future__ import annotations

import ctypes
import dataclasses
import enum
from dataclasses import dataclass
from typing import Iterable, Optional, Sequence, Union

from . import _args
from . import _cstructs as R
from ._args import I16, U8, U16, Range
from ._lib import lib


def _text(raw: bytes) -> str:
    return raw.decode("utf-8", "replace")


def _bytes_of(array: ctypes.Array, length: Optional[int] = None) -> bytes:
    data = bytes(array)
    return data if length is None else data[:length]


def _set(record: object, name: str, value: object) -> None:
    """Stores a checked (and so possibly normalised) value in a frozen record."""
    object.__setattr__(record, name, value)


def _trusted(cls, *values):
    """A record as the library handed it back. Its values are what a C
    record held, so the argument checks are skipped: a box may report a
    class or id this package refuses to send (a key id above 255)."""
    record = object.__new__(cls)
    for f, value in zip(dataclasses.fields(cls), values):
        _set(record, f.name, value)
    return record


def _fill(array: ctypes.Array, data: bytes, what: str) -> int:
    if len(data) > len(array):
        raise ValueError(f"{what} holds at most {len(array)} bytes, got {len(data)}")
    ctypes.memmove(array, data, len(data))
    return len(data)


def _enum(cls: type[enum.IntEnum], value: int) -> int:
    """The member of cls for value, or the plain number when the box sent
    one the enumeration does not name."""
    try:
        return cls(value)
    except ValueError:
        return value


# ---- enumerations ------------------------------------------------------


class UsageClass(enum.IntEnum):
    """Usage classes. Button and key ids go up to 255, media ids up to 65535."""

    BUTTON = 0
    KEY = 1
    MEDIA = 2


class Axis(enum.IntEnum):
    """Axes, as taken by lock targets and axis swaps."""

    X = 0
    Y = 1
    WHEEL = 2
    PAN = 3


class Action(enum.IntEnum):
    """Injection actions: drop the host's override, hold down, hold up."""

    SOFT_RELEASE = 0
    PRESS = 1
    FORCE_RELEASE = 2


class Direction(enum.IntEnum):
    """Directions. POSITIVE is the press edge, positive motion and the USB IN
    flow; NEGATIVE the release edge, negative motion and the OUT flow. WITH
    and AGAINST are measured against the box's bearing when it emits and
    only apply to axis motion."""

    BOTH = 0
    POSITIVE = 1
    NEGATIVE = 2
    WITH = 3
    AGAINST = 4
    IN = 1
    OUT = 2
    PRESS = 1
    RELEASE = 2


class MotionKind(enum.IntEnum):
    """Motion kinds."""

    CURSOR = 0
    WHEEL = 1
    PAN = 2


class Blanket(enum.IntEnum):
    """Blanket groups: the cursor (axis X then Y), the wheel axis, every
    button, every key, every media control."""

    CURSOR = 0
    WHEEL = 1
    BUTTONS = 2
    KEYS = 3
    MEDIA = 4


class Timing(enum.IntEnum):
    """Motion timing: queue behind the box's pending motion, or emit at once."""

    QUEUED = 0
    NOW = 1


class Pending(enum.IntEnum):
    """What happens to the motion the box has queued: keep, emit, drop."""

    KEEP = 0
    FLUSH = 1
    DISCARD = 2


class TransformOp(enum.IntEnum):
    """Transform ops."""

    REMAP = 0
    SWAP = 1


class RewriteClass(enum.IntEnum):
    """Traffic classes a rewrite rule applies to."""

    HID_IN = 4
    HID_OUT = 5
    VENDOR_INTERRUPT = 6
    VENDOR_BULK = 7
    CONTROL = 8
    EMIT = 9
    ANY = 255


class RewriteAction(enum.IntEnum):
    """What a rule does to a matching packet. DROP goes on every class but
    CONTROL and ANY; ANSWER to REPLY_REPLACE only on CONTROL."""

    PASS = 0
    DROP = 1
    PATCH = 2
    REPLACE = 3
    ANSWER = 4
    STALL = 5
    NAK = 6
    REPLY_PATCH = 7
    REPLY_REPLACE = 8


class LogLevel(enum.IntEnum):
    """The box's log levels, least to most severe."""

    TRACE = 0
    DEBUG = 1
    INFO = 2
    WARN = 3
    ERROR = 4


class CatchClass(enum.IntEnum):
    """Catch classes: input classes arrive decoded, traffic classes as packets."""

    BUTTON = 0
    KEY = 1
    MEDIA = 2
    AXIS = 3
    HID_IN = 4
    HID_OUT = 5
    VENDOR_INTERRUPT = 6
    VENDOR_BULK = 7
    CONTROL = 8
    EMIT = 9
    BUS = 10
    CLIP_TRANSFER = 11
    EVERY_CLASS = 255

    @property
    def is_input(self) -> bool:
        return bool(lib.tavrin_catch_class_is_input(self))

    @property
    def is_traffic(self) -> bool:
        return bool(lib.tavrin_catch_class_is_traffic(self))


class EventKind(enum.IntEnum):
    """Kinds of caught events."""

    MOTION = 0
    USAGE = 1
    TRAFFIC = 2


class InputKind(enum.IntEnum):
    """Kinds of decoded input events."""

    PRESS = 0
    RELEASE = 1
    MOTION = 2


class ClipCommand(enum.IntEnum):
    """Clip commands (as trigger actions: 0 to 5)."""

    START = 0
    STOP = 1
    PAUSE = 2
    RESUME = 3
    RESTART = 4
    TOGGLE = 5


class Edge(enum.IntEnum):
    """The edge a usage trigger fires on."""

    BOTH = 0
    PRESS = 1
    RELEASE = 2


class SessionEvent(enum.IntEnum):
    """The session's state changes, as session notices report them."""

    DISCONNECTED = 1
    RECONNECTED = 2
    RESTART_DETECTED = 3
    STATE_RESTORED = 4
    RECOVERY_FAILED = 5


class DeviceKind(enum.IntEnum):
    """What the box clones: a keyboard, a mouse, or anything else."""

    OTHER = 0
    KEYBOARD = 1
    MOUSE = 2


# The lock-target record's value that names its usage rather than an axis.
LOCK_TARGET_USAGE = 4


# ---- usages, motion and lock targets -----------------------------------


@dataclass(frozen=True)
class Usage:
    """One button, key or media control. Button and key ids go up to 255,
    media ids up to 65535; the library refuses anything else."""

    usage_class: UsageClass
    id: int

    def __post_init__(self) -> None:
        usage_class = _args.member("usage_class", self.usage_class, UsageClass)
        top = 0xFFFF if usage_class == UsageClass.MEDIA else 0xFF
        _set(self, "usage_class", usage_class)
        _set(self, "id", _args.integer("id", self.id, Range(0, top),
                                       f"a {usage_class.name.lower()} id"))

    @classmethod
    def button(cls, id: int) -> "Usage":
        """Button id, 0 to 255."""
        return cls(UsageClass.BUTTON, id)

    @classmethod
    def key(cls, id: int) -> "Usage":
        """Key id (a HID keyboard usage), 0 to 255."""
        return cls(UsageClass.KEY, id)

    @classmethod
    def media(cls, id: int) -> "Usage":
        """Media control id (a HID consumer usage), 0 to 65535."""
        return cls(UsageClass.MEDIA, id)

    def _to_c(self) -> R.TavrinUsage:
        return R.TavrinUsage(int(self.usage_class), 0, self.id)

    @classmethod
    def _from_c(cls, c: R.TavrinUsage) -> "Usage":
        return _trusted(cls, _enum(UsageClass, c.usage_class), c.id)

    def __str__(self) -> str:
        name = self.usage_class.name.lower() if isinstance(self.usage_class, UsageClass) \
            else str(self.usage_class)
        return f"{name}:{self.id}"


@dataclass(frozen=True)
class Motion:
    """Relative motion: cursor (dx, dy), wheel or pan. Only the fields of
    its kind are sent."""

    kind: MotionKind
    dx: int = 0
    dy: int = 0
    wheel: int = 0
    pan: int = 0

    def __post_init__(self) -> None:
        """Each delta is -32768 to 32767."""
        _set(self, "kind", _args.member("kind", self.kind, MotionKind))
        for name in ("dx", "dy", "wheel", "pan"):
            _set(self, name, _args.integer(name, getattr(self, name), I16))

    @classmethod
    def cursor(cls, dx: int, dy: int) -> "Motion":
        return cls(MotionKind.CURSOR, dx=dx, dy=dy)

    @classmethod
    def of_wheel(cls, delta: int) -> "Motion":
        return cls(MotionKind.WHEEL, wheel=delta)

    @classmethod
    def of_pan(cls, delta: int) -> "Motion":
        return cls(MotionKind.PAN, pan=delta)

    def _to_c(self) -> R.TavrinMotion:
        return R.TavrinMotion(int(self.kind), 0, self.dx, self.dy, self.wheel, self.pan)

    @classmethod
    def _from_c(cls, c: R.TavrinMotion) -> "Motion":
        return _trusted(cls, _enum(MotionKind, c.kind), c.dx, c.dy, c.wheel, c.pan)


@dataclass(frozen=True)
class LockTarget:
    """What a lock or transform addresses: an axis, or a usage."""

    axis: Optional[Axis] = None
    usage: Optional[Usage] = None

    def __post_init__(self) -> None:
        if (self.axis is None) == (self.usage is None):
            raise _args.out_of_range("target", "a lock target names an axis or a usage, "
                                               "not both or neither")
        if self.axis is not None:
            _set(self, "axis", _args.member("axis", self.axis, Axis))
        else:
            _args.instance("usage", self.usage, Usage, "Usage.key(4)")

    @classmethod
    def of(cls, what: "Target", name: str = "target") -> "LockTarget":
        """A target from an Axis, a Usage or a LockTarget; name is the
        argument's name in the error for anything else."""
        if isinstance(what, LockTarget):
            return what
        if isinstance(what, Usage):
            return cls(usage=what)
        if isinstance(what, Axis):
            return cls(axis=what)
        raise _args.wrong_type(name, "an Axis, a Usage or a LockTarget (Axis.X, "
                                     "Usage.button(1))", what)

    def _to_c(self) -> R.TavrinLockTarget:
        if self.usage is not None:
            return R.TavrinLockTarget(LOCK_TARGET_USAGE, 0, self.usage._to_c())
        return R.TavrinLockTarget(int(self.axis), 0, R.TavrinUsage())

    @classmethod
    def _from_c(cls, c: R.TavrinLockTarget) -> "LockTarget":
        if c.target == LOCK_TARGET_USAGE:
            return _trusted(cls, None, Usage._from_c(c.usage))
        return _trusted(cls, _enum(Axis, c.target), None)


Target = Union[Axis, Usage, LockTarget]


def lock_target(what: Target, name: str = "target") -> R.TavrinLockTarget:
    return LockTarget.of(what, name)._to_c()


# ---- sessions ---------------------------------------------------------


@dataclass(frozen=True)
class PortInfo:
    """One box's serial port: its path, USB ids and serial number (None
    when the device reports none)."""

    path: str
    vid: int
    pid: int
    serial: Optional[str]

    @classmethod
    def _from_c(cls, c: R.TavrinPortInfo) -> "PortInfo":
        return cls(_text(c.path), c.vid, c.pid, _text(c.serial) if c.has_serial else None)

    def _to_c(self) -> R.TavrinPortInfo:
        c = R.TavrinPortInfo()
        c.path = self.path.encode()[:511]
        c.vid, c.pid = self.vid, self.pid
        if self.serial is not None:
            c.serial = self.serial.encode()[:127]
            c.has_serial = 1
        return c


@dataclass(frozen=True)
class Version:
    """What the box reports about itself: protocol version, firmware
    version bytes, MAC address and name."""

    proto: int
    firmware: tuple[int, int, int]
    mac: bytes
    name: str

    @property
    def firmware_text(self) -> str:
        """The firmware version as "a.b.c"."""
        return ".".join(str(b) for b in self.firmware)

    @property
    def mac_text(self) -> str:
        """The MAC address as "aa:bb:cc:dd:ee:ff"."""
        return ":".join(f"{b:02x}" for b in self.mac)

    @classmethod
    def _from_c(cls, c: R.TavrinVersion) -> "Version":
        return cls(c.proto, tuple(c.version_bytes), bytes(c.mac), _text(c.name))

    def _to_c(self) -> R.TavrinVersion:
        c = R.TavrinVersion(self.proto)
        c.version_bytes[:] = list(self.firmware)
        _fill(c.mac, self.mac, "mac")
        c.name = self.name.encode()[:32]
        return c


@dataclass(frozen=True)
class DeviceInfo:
    """The device the box clones: its kind, name, identification bytes and
    two flags the box passes through."""

    ids: bytes
    flag0: bool
    flag1: bool
    kind: DeviceKind
    name: str

    @classmethod
    def _from_c(cls, c: R.TavrinDeviceInfo) -> "DeviceInfo":
        return cls(bytes(c.ids), bool(c.flag0), bool(c.flag1), _enum(DeviceKind, c.kind),
                   _text(c.name))

    def _to_c(self) -> R.TavrinDeviceInfo:
        c = R.TavrinDeviceInfo()
        _fill(c.ids, self.ids, "ids")
        c.flag0, c.flag1, c.kind = int(self.flag0), int(self.flag1), int(self.kind)
        c.name = self.name.encode()[:127]
        return c


@dataclass(frozen=True)
class BoxInfo:
    """One box that answered the list: its port, version, and the device
    it clones (None when the box speaks another protocol)."""

    port: PortInfo
    version: Version
    device_info: Optional[DeviceInfo]

    @classmethod
    def _from_c(cls, c: R.TavrinBoxInfo) -> "BoxInfo":
        return cls(PortInfo._from_c(c.port), Version._from_c(c.version),
                   DeviceInfo._from_c(c.device_info) if c.has_device_info else None)


# ---- box queries -------------------------------------------------------


@dataclass(frozen=True)
class Health:
    """Eleven health flags: flags[i] is bit i of the box's health word. They
    mean something to the box only."""

    flags: tuple[bool, ...]

    @classmethod
    def _from_c(cls, c: R.TavrinHealth) -> "Health":
        return cls(tuple(bool(f) for f in c.flags))


@dataclass(frozen=True)
class Caps:
    """Capabilities of the cloned device. Flags marked "passed through" in
    the header mean something to the box only."""

    buttons: int
    pointer_flag0: bool
    pointer_flag1: bool
    pointer_flag2: bool
    pointer_flag4: bool
    pointer_flag3: bool
    interfaces: int
    keyboard_value: int
    keyboard_flag0: bool
    keyboard_flag1: bool
    keyboard_flag2: bool
    keyboard_flag3: bool
    extra_flag0: bool
    extra_flag1: bool

    @classmethod
    def _from_c(cls, c: R.TavrinCaps) -> "Caps":
        values = []
        for (name, _), f in zip(R.TavrinCaps._fields_, cls.__dataclass_fields__.values()):
            raw = getattr(c, name)
            values.append(bool(raw) if f.type in ("bool", bool) else raw)
        return cls(*values)

    def _to_c(self) -> R.TavrinCaps:
        return R.TavrinCaps(*(int(getattr(self, name)) for name, _ in R.TavrinCaps._fields_))

    @property
    def has_mouse(self) -> bool:
        """The clone has a pointer: buttons, or pointer flag 0, 1 or 2."""
        return bool(lib.tavrin_caps_has_mouse(self._to_c()))

    @property
    def has_keyboard(self) -> bool:
        """The clone has a keyboard: a keyboard value, or keyboard flag 1 or 2."""
        return bool(lib.tavrin_caps_has_keyboard(self._to_c()))

    @property
    def is_composite(self) -> bool:
        """The clone presents two or more USB interfaces."""
        return bool(lib.tavrin_caps_is_composite(self._to_c()))


@dataclass(frozen=True)
class Rate:
    """Report rate of the cloned device."""

    native_interval_us: int
    value2: int
    flag0: bool
    flag1: bool

    @classmethod
    def _from_c(cls, c: R.TavrinRate) -> "Rate":
        return cls(c.native_interval_us, c.value2, bool(c.flag0), bool(c.flag1))

    def _to_c(self) -> R.TavrinRate:
        return R.TavrinRate(self.native_interval_us, self.value2, int(self.flag0),
                            int(self.flag1))

    @property
    def native_hz(self) -> Optional[float]:
        """Reports per second of the native rate; None when the interval is 0."""
        hz = ctypes.c_float()
        return hz.value if lib.tavrin_rate_native_hz(self._to_c(), ctypes.byref(hz)) else None


def _plain_record(*, flags: Sequence[str] = ()):
    """A from-C converter for records whose fields map one to one."""

    def from_c(cls, c):
        return cls(**{name: (bool(getattr(c, name)) if name in flags else getattr(c, name))
                      for name in cls.__dataclass_fields__})

    return classmethod(from_c)


@dataclass(frozen=True)
class Stats:
    """The box's statistics: eight counters it keeps for itself, named by
    their place in the reply, and its session number, which changes when
    the box restarts."""

    value0: int
    value1: int
    value2: int
    value3: int
    value4: int
    value5: int
    value6: int
    value7: int
    session: int

    _from_c = _plain_record()


@dataclass(frozen=True)
class Counters:
    """The link's own counters, kept by the library for the session."""

    frames_sent: int
    frames_received: int
    checksum_errors: int
    reconnects: int
    restarts: int

    _from_c = _plain_record()


@dataclass(frozen=True)
class ImperfectStatus:
    """The imperfect-clone opt-in (needed by rewrite rules and patches) and
    two flags the box passes through."""

    allowed: bool
    flag1: bool
    flag2: bool

    _from_c = _plain_record(flags=("allowed", "flag1", "flag2"))


@dataclass(frozen=True)
class EmitPaceStatus:
    """Emit pacing. The values other than mode are the box's, passed through."""

    mode: int
    value: int
    value2: int
    optional: int
    value4: int
    flag: bool

    _from_c = _plain_record(flags=("flag",))


@dataclass(frozen=True)
class Bearing:
    """Bearing: its duration in milliseconds (0 when none) and mode."""

    millis: int
    mode: int

    _from_c = _plain_record()


@dataclass(frozen=True)
class RenderStatus:
    """Render mode (0 to 3) and two flags the box passes through."""

    mode: int
    flag_a: bool
    flag_b: bool

    _from_c = _plain_record(flags=("flag_a", "flag_b"))


@dataclass(frozen=True)
class SpreadStatus:
    """The spread option's two values, the box's, passed through."""

    value0: int
    value1: int

    _from_c = _plain_record()


@dataclass(frozen=True)
class MovementRiding:
    """Movement riding: whether a duration is set, and its milliseconds."""

    enabled: bool
    millis: int


@dataclass(frozen=True)
class FirmwareInfo:
    """The box's firmware slots. Chip state 1 means the chip runs new
    firmware it has not verified yet (probation)."""

    chip0_value: int
    chip0_state: int
    chip1_present: bool
    chip1_value: int
    chip1_state: int
    further_value: int
    first_flag: bool
    second_flag: bool

    @classmethod
    def _from_c(cls, c: R.TavrinFirmwareInfo) -> "FirmwareInfo":
        return cls(c.chip0_value, c.chip0_state, bool(c.chip1_present),
                   int.from_bytes(bytes(c.chip1_value), "little"), c.chip1_state,
                   c.further_value, bool(c.first_flag), bool(c.second_flag))


# ---- locks and transforms -----------------------------------------------


@dataclass(frozen=True)
class LockEntry:
    """One entry of the box's lock table. With whole_class the entry covers
    every id of its usage's class (the usage's id is then 0). scale is the
    percent kept: 0 blocks, 100 passes."""

    target: LockTarget
    whole_class: bool
    direction: Direction
    scale: int

    @classmethod
    def _from_c(cls, c: R.TavrinLockEntry) -> "LockEntry":
        return cls(LockTarget._from_c(c.target), bool(c.whole_class),
                   _enum(Direction, c.direction), c.scale)

    def _to_c(self) -> R.TavrinLockEntry:
        return R.TavrinLockEntry(self.target._to_c(), int(self.whole_class),
                                 int(self.direction), self.scale)


@dataclass(frozen=True)
class Locks:
    """The box's lock table as read back."""

    entries: tuple[LockEntry, ...]

    @classmethod
    def _from_c(cls, c: R.TavrinLocks) -> "Locks":
        return cls(tuple(LockEntry._from_c(c.entries[i]) for i in range(min(c.count, 256))))

    def _to_c(self) -> R.TavrinLocks:
        c = R.TavrinLocks()
        c.count = len(self.entries)
        for i in range(256):
            c.entries[i] = self.entries[i]._to_c() if i < len(self.entries) else \
                R.TavrinLockEntry(scale=100)
        return c

    def scale_of(self, target: Target, direction: Direction = Direction.BOTH) -> int:
        """The scale the table applies to target in direction: of the
        matching entries the smallest in magnitude wins, the negative one on
        a tie; 100 when nothing matches."""
        return lib.tavrin_locks_scale_of(ctypes.byref(self._to_c()), lock_target(target),
                                         _args.member("direction", direction, Direction))

    def is_locked(self, target: Target, direction: Direction = Direction.BOTH) -> bool:
        """True when that scale is 0 (in BOTH: for POSITIVE and NEGATIVE alike)."""
        return bool(lib.tavrin_locks_is_locked(ctypes.byref(self._to_c()),
                                               lock_target(target),
                                               _args.member("direction", direction, Direction)))


@dataclass(frozen=True)
class Transform:
    """One transform: the box routes source onto dest. Allowed: two
    different axes (swap or remap), or a button remapped onto another
    button, a key or a media control."""

    op: TransformOp
    source: LockTarget
    dest: LockTarget

    def __post_init__(self) -> None:
        _set(self, "op", _args.member("op", self.op, TransformOp))
        _set(self, "source", LockTarget.of(self.source, "source"))
        _set(self, "dest", LockTarget.of(self.dest, "dest"))

    @classmethod
    def remap(cls, source: Target, dest: Target) -> "Transform":
        return cls(TransformOp.REMAP, LockTarget.of(source), LockTarget.of(dest))

    @classmethod
    def swap(cls, a: Axis, b: Axis) -> "Transform":
        return cls(TransformOp.SWAP, LockTarget.of(a), LockTarget.of(b))

    @classmethod
    def _from_c(cls, c: R.TavrinTransform) -> "Transform":
        return _trusted(cls, _enum(TransformOp, c.op), LockTarget._from_c(c.source),
                        LockTarget._from_c(c.dest))

    def _to_c(self) -> R.TavrinTransform:
        return R.TavrinTransform(int(self.op), 0, self.source._to_c(), self.dest._to_c())


@dataclass(frozen=True)
class Transforms:
    """The box's transform table as read back."""

    flag: int
    entries: tuple[Transform, ...]

    @classmethod
    def _from_c(cls, c: R.TavrinTransforms) -> "Transforms":
        return cls(c.flag, tuple(Transform._from_c(c.entries[i]) for i in range(min(c.count, 32))))


# ---- rewrite rules and patches -----------------------------------------


@dataclass(frozen=True)
class RewriteRule:
    """One rewrite rule. Its identity is (class, id, direction, match,
    mask); setting a held identity replaces that rule. match and mask are
    at most 16 bytes and of equal length; payload at most 512."""

    rewrite_class: RewriteClass
    id: int
    direction: Direction
    action: RewriteAction
    match: bytes = b""
    mask: bytes = b""
    payload: bytes = b""
    offset: int = 0

    def __post_init__(self) -> None:
        """id and offset are 0 to 65535."""
        _set(self, "rewrite_class", _args.member("rewrite_class", self.rewrite_class,
                                                 RewriteClass))
        _set(self, "id", _args.integer("id", self.id, U16))
        _set(self, "direction", _args.member("direction", self.direction, Direction))
        _set(self, "action", _args.member("action", self.action, RewriteAction))
        _set(self, "match", _args.data("match", self.match, 16))
        _set(self, "mask", _args.data("mask", self.mask, 16))
        _set(self, "payload", _args.data("payload", self.payload, 512))
        _set(self, "offset", _args.integer("offset", self.offset, U16))

    @classmethod
    def _from_c(cls, c: R.TavrinRewriteRule) -> "RewriteRule":
        return _trusted(cls, _enum(RewriteClass, c.rewrite_class), c.id,
                        _enum(Direction, c.direction), _enum(RewriteAction, c.action),
                        _bytes_of(c.match, min(c.match_len, 16)),
                        _bytes_of(c.mask, min(c.mask_len, 16)),
                        _bytes_of(c.payload, min(c.payload_len, 512)), c.offset)

    def _to_c(self) -> R.TavrinRewriteRule:
        c = R.TavrinRewriteRule(int(self.rewrite_class), 0, self.id, int(self.direction),
                                int(self.action), self.offset)
        c.match_len = _fill(c.match, self.match, "match")
        c.mask_len = _fill(c.mask, self.mask, "mask")
        c.payload_len = _fill(c.payload, self.payload, "payload")
        return c


@dataclass(frozen=True)
class RewriteEntry:
    """One rule of the box's table summary, with the box's per-rule values."""

    rewrite_class: RewriteClass
    id: int
    direction: Direction
    action: RewriteAction
    value8: int
    value32: int
    value16: int

    @classmethod
    def _from_c(cls, c: R.TavrinRewriteEntry) -> "RewriteEntry":
        return cls(_enum(RewriteClass, c.rewrite_class), c.id, _enum(Direction, c.direction),
                   _enum(RewriteAction, c.action), c.value8, c.value32, c.value16)


@dataclass(frozen=True)
class RewriteTable:
    """The box's rule table as read back."""

    flag: int
    table_byte: int
    entries: tuple[RewriteEntry, ...]

    @classmethod
    def _from_c(cls, c: R.TavrinRewriteTable) -> "RewriteTable":
        return cls(c.flag, c.table_byte,
                   tuple(RewriteEntry._from_c(c.entries[i]) for i in range(min(c.count, 32))))


@dataclass(frozen=True)
class Patch:
    """One descriptor or report patch: section 0 to 4, header values the box
    interprets, and at most 507 data bytes."""

    section: int
    param1: int = 0
    param2: int = 0
    param16: int = 0
    data: bytes = b""

    def __post_init__(self) -> None:
        """section, param1 and param2 are 0 to 255, param16 0 to 65535."""
        for name in ("section", "param1", "param2"):
            _set(self, name, _args.integer(name, getattr(self, name), U8))
        _set(self, "param16", _args.integer("param16", self.param16, U16))
        _set(self, "data", _args.data("data", self.data, 512))

    @classmethod
    def _from_c(cls, c: R.TavrinPatch) -> "Patch":
        return cls(c.section, c.param1, c.param2, c.param16,
                   _bytes_of(c.data, min(c.data_len, 512)))

    def _to_c(self) -> R.TavrinPatch:
        c = R.TavrinPatch(self.section, self.param1, self.param2, 0, self.param16)
        c.data_len = _fill(c.data, self.data, "patch data")
        return c


@dataclass(frozen=True)
class PatchEntry:
    """One staged patch as the box reports it."""

    section: int
    param1: int
    param2: int
    param16: int
    value: int

    _from_c = _plain_record()


@dataclass(frozen=True)
class PatchSet:
    """The staged patches as read back, with the box's four flags."""

    flags: tuple[bool, bool, bool, bool]
    entries: tuple[PatchEntry, ...]

    @classmethod
    def _from_c(cls, c: R.TavrinPatchSet) -> "PatchSet":
        return cls(tuple(bool(f) for f in c.flags),
                   tuple(PatchEntry._from_c(c.entries[i]) for i in range(min(c.count, 16))))


@dataclass(frozen=True)
class SetupPacket:
    """A USB setup packet; bit 7 of request_type set means device-to-host (IN)."""

    request_type: int
    request: int
    value: int = 0
    index: int = 0
    length: int = 0

    def __post_init__(self) -> None:
        """request_type and request are 0 to 255; value, index and length 0 to 65535."""
        for name, allowed in (("request_type", U8), ("request", U8), ("value", U16),
                              ("index", U16), ("length", U16)):
            _set(self, name, _args.integer(name, getattr(self, name), allowed))

    _from_c = _plain_record()

    def _to_c(self) -> R.TavrinSetupPacket:
        return R.TavrinSetupPacket(self.request_type, self.request, self.value, self.index,
                                   self.length)


@dataclass(frozen=True)
class TransferResult:
    """What a control transfer returned: the box's status byte (252 when the
    reply was too short) and the reply data."""

    status: int
    data: bytes

    @classmethod
    def _from_c(cls, c: R.TavrinTransferResult) -> "TransferResult":
        return cls(c.status, _bytes_of(c.data, min(c.len, 512)))


# ---- logs, catching, events ----------------------------------------------


@dataclass(frozen=True)
class LogLine:
    """One log line of the box (at most its first 511 bytes)."""

    level: LogLevel
    text: str

    @classmethod
    def _from_c(cls, c: R.TavrinLogLine) -> "LogLine":
        return cls(_enum(LogLevel, c.level), _text(c.text))


@dataclass(frozen=True)
class CatchFilter:
    """What a subscription asks the box to report. catch_class EVERY_CLASS
    with id 0xFFFF is every class; id 0xFFFF is every id of the class.
    direction BOTH, POSITIVE (press, positive motion, IN) or NEGATIVE.
    capture: how many bytes of a traffic packet to attach, 0 for no limit.
    Filters with equal class, id and direction share one of the box's 32
    catch-table entries."""

    catch_class: CatchClass
    id: int
    direction: Direction = Direction.BOTH
    capture: int = 0

    def __post_init__(self) -> None:
        """id is 0 to 65535, capture 0 to 255."""
        _set(self, "catch_class", _args.member("catch_class", self.catch_class, CatchClass))
        _set(self, "id", _args.integer("id", self.id, U16))
        _set(self, "direction", _args.member("direction", self.direction, Direction))
        _set(self, "capture", _args.integer("capture", self.capture, U8))

    @classmethod
    def _from_c(cls, c: R.TavrinCatchFilter) -> "CatchFilter":
        return _trusted(cls, _enum(CatchClass, c.catch_class), c.id,
                        _enum(Direction, c.direction), c.capture)

    def _to_c(self) -> R.TavrinCatchFilter:
        return R.TavrinCatchFilter(int(self.catch_class), 0, self.id, int(self.direction),
                                   self.capture)

    @classmethod
    def everything(cls) -> "CatchFilter":
        return cls._from_c(lib.tavrin_catch_filter_everything())

    @classmethod
    def all_input(cls) -> list["CatchFilter"]:
        """The four input-class filters: button, key, media, axis."""
        out = (R.TavrinCatchFilter * 4)()
        lib.tavrin_catch_filter_all_input(out)
        return [cls._from_c(f) for f in out]

    @classmethod
    def traffic(cls, catch_class: CatchClass, id: int) -> "CatchFilter":
        return cls._from_c(lib.tavrin_catch_filter_traffic(
            _args.member("catch_class", catch_class, CatchClass), _args.integer("id", id, U16)))

    @classmethod
    def traffic_class(cls, catch_class: CatchClass) -> "CatchFilter":
        return cls._from_c(lib.tavrin_catch_filter_traffic_class(
            _args.member("catch_class", catch_class, CatchClass)))

    @classmethod
    def watch(cls, usage: Usage) -> "CatchFilter":
        return cls._from_c(lib.tavrin_catch_filter_watch(
            _args.instance("usage", usage, Usage, "Usage.key(4)")._to_c()))

    @classmethod
    def watch_class(cls, usage_class: UsageClass) -> "CatchFilter":
        return cls._from_c(lib.tavrin_catch_filter_watch_class(
            _args.member("usage_class", usage_class, UsageClass)))

    @classmethod
    def watch_axis(cls, axis: Axis) -> "CatchFilter":
        return cls._from_c(lib.tavrin_catch_filter_watch_axis(_args.member("axis", axis, Axis)))

    @classmethod
    def watch_axes(cls) -> "CatchFilter":
        return cls._from_c(lib.tavrin_catch_filter_watch_axes())

    def with_direction(self, direction: Direction) -> "CatchFilter":
        return self._from_c(lib.tavrin_catch_filter_with_direction(
            self._to_c(), _args.member("direction", direction, Direction)))

    def with_capture(self, capture: int) -> "CatchFilter":
        return self._from_c(lib.tavrin_catch_filter_with_capture(
            self._to_c(), _args.integer("capture", capture, U8)))

    def on_press(self) -> "CatchFilter":
        return self._from_c(lib.tavrin_catch_filter_on_press(self._to_c()))

    def on_release(self) -> "CatchFilter":
        return self._from_c(lib.tavrin_catch_filter_on_release(self._to_c()))

    def inbound(self) -> "CatchFilter":
        return self._from_c(lib.tavrin_catch_filter_inbound(self._to_c()))

    def outbound(self) -> "CatchFilter":
        return self._from_c(lib.tavrin_catch_filter_outbound(self._to_c()))

    def same_address(self, other: "CatchFilter") -> bool:
        """True when both occupy one catch-table entry (capture ignored)."""
        other = _args.instance("other", other, CatchFilter)
        return bool(lib.tavrin_catch_filter_same_address(self._to_c(), other._to_c()))


def filters_array(filters: Union[CatchFilter, Iterable[CatchFilter]]) -> tuple[ctypes.Array, int]:
    """The C array of filters: one CatchFilter, or an iterable of them."""
    if isinstance(filters, CatchFilter):
        items = [filters]
    else:
        if isinstance(filters, (str, bytes)) or not hasattr(filters, "__iter__"):
            raise _args.wrong_type("filters", "a CatchFilter or a list of them", filters)
        items = list(filters)
        for i, f in enumerate(items):
            _args.instance(f"filters[{i}]", f, CatchFilter, "CatchFilter.watch_class(...)")
    array = (R.TavrinCatchFilter * max(len(items), 1))(*(f._to_c() for f in items))
    return array, len(items)


@dataclass(frozen=True)
class CatchEntry:
    """One entry of the box's catch table, with the box's value."""

    filter: CatchFilter
    value: int

    @classmethod
    def _from_c(cls, c: R.TavrinCatchEntry) -> "CatchEntry":
        return cls(CatchFilter._from_c(c.filter), c.value)


@dataclass(frozen=True)
class CatchState:
    """The box's own view of its catch table. signed_value is None when the
    box has none (INT32_MIN), duration_ms None for 0xFFFFFFFF."""

    flag: int
    counter1: int
    counter2: int
    signed_value: Optional[int]
    value16: int
    duration_ms: Optional[int]
    entries: tuple[CatchEntry, ...]

    @classmethod
    def _from_c(cls, c: R.TavrinCatchState) -> "CatchState":
        return cls(c.flag, c.counter1, c.counter2,
                   None if c.signed_value == -(2**31) else c.signed_value, c.value16,
                   None if c.duration_ms == 0xFFFFFFFF else c.duration_ms,
                   tuple(CatchEntry._from_c(c.entries[i]) for i in range(min(c.count, 32))))


@dataclass(frozen=True)
class MotionEvent:
    """Caught motion. stamp is box time in microseconds on clock domain (0
    or 1); a Timeline maps it to host time."""

    stamp: int
    domain: int
    x: int
    y: int
    wheel: int
    pan: int

    def _to_c(self) -> R.TavrinCatchEvent:
        c = R.TavrinCatchEvent(EventKind.MOTION, self.stamp, self.domain)
        c.u.motion = R.TavrinMotionEvent(self.x, self.y, self.wheel, self.pan)
        return c


@dataclass(frozen=True)
class UsageEvent:
    """A usage report: the usages of one class held after a change, and
    the direction of the change that caused it."""

    stamp: int
    domain: int
    usage_class: UsageClass
    edge: Direction
    usages: tuple[Usage, ...]

    def is_held(self, usage: Usage) -> bool:
        """True when the report holds that usage."""
        usage = _args.instance("usage", usage, Usage, "Usage.key(4)")
        return bool(lib.tavrin_usage_event_is_held(ctypes.byref(self._to_c().u.usage),
                                                   usage._to_c()))

    def _to_c(self) -> R.TavrinCatchEvent:
        c = R.TavrinCatchEvent(EventKind.USAGE, self.stamp, self.domain)
        c.u.usage.usage_class = int(self.usage_class)
        c.u.usage.edge = int(self.edge)
        c.u.usage.count = len(self.usages)
        for i, u in enumerate(self.usages[:256]):
            c.u.usage.usages[i] = u._to_c()
        return c


@dataclass(frozen=True)
class TrafficEvent:
    """One USB packet or bus event. captured holds the bytes the box
    attached (at most 180); the properties read them as the library does."""

    stamp: int
    domain: int
    catch_class: CatchClass
    id: int
    direction: Direction
    flags: int
    wire_len: int
    captured: bytes

    def _c_traffic(self) -> R.TavrinTrafficEvent:
        t = R.TavrinTrafficEvent(int(self.catch_class), 0, self.id, int(self.direction),
                                 self.flags, self.wire_len)
        t.captured_len = _fill(t.data, self.captured, "captured data")
        return t

    def _to_c(self) -> R.TavrinCatchEvent:
        c = R.TavrinCatchEvent(EventKind.TRAFFIC, self.stamp, self.domain)
        c.u.traffic = self._c_traffic()
        return c

    @property
    def data(self) -> bytes:
        """The payload bytes (after the setup packet for control and clip
        transfers)."""
        t = self._c_traffic()
        n = ctypes.c_size_t()
        p = lib.tavrin_traffic_event_data(ctypes.byref(t), ctypes.byref(n))
        return ctypes.string_at(p, n.value) if p and n.value else b""

    @property
    def setup(self) -> Optional[bytes]:
        """The 8 setup bytes of a control or clip transfer, else None."""
        t = self._c_traffic()
        p = lib.tavrin_traffic_event_setup(ctypes.byref(t))
        return ctypes.string_at(p, 8) if p else None

    @property
    def truncated(self) -> bool:
        """Fewer bytes captured than the packet had."""
        return bool(lib.tavrin_traffic_event_truncated(ctypes.byref(self._c_traffic())))

    @property
    def rule_acted(self) -> bool:
        """A rewrite rule of the box acted on the packet (classes 4 to 9)."""
        return bool(lib.tavrin_traffic_event_rule_acted(ctypes.byref(self._c_traffic())))

    @property
    def bulk_end_of_transfer(self) -> bool:
        return bool(lib.tavrin_traffic_event_bulk_end_of_transfer(
            ctypes.byref(self._c_traffic())))

    @property
    def bulk_zlp(self) -> bool:
        return bool(lib.tavrin_traffic_event_bulk_zlp(ctypes.byref(self._c_traffic())))

    def _status(self, fn) -> Optional[int]:
        out = ctypes.c_uint8()
        return out.value if fn(ctypes.byref(self._c_traffic()), ctypes.byref(out)) else None

    @property
    def control_status(self) -> Optional[int]:
        return self._status(lib.tavrin_traffic_event_control_status)

    @property
    def transfer_status(self) -> Optional[int]:
        return self._status(lib.tavrin_traffic_event_transfer_status)

    @property
    def bus_event(self) -> Optional[tuple[int, bytes]]:
        """A bus event's kind and its three argument bytes, else None."""
        out = (ctypes.c_uint8 * 4)()
        if not lib.tavrin_traffic_event_bus_event(ctypes.byref(self._c_traffic()), out):
            return None
        return out[0], bytes(out[1:4])


CatchEvent = Union[MotionEvent, UsageEvent, TrafficEvent]


def catch_event_from_c(c: R.TavrinCatchEvent) -> CatchEvent:
    if c.kind == EventKind.MOTION:
        m = c.u.motion
        return MotionEvent(c.stamp, c.domain, m.x, m.y, m.wheel, m.pan)
    if c.kind == EventKind.USAGE:
        u = c.u.usage
        return UsageEvent(c.stamp, c.domain, _enum(UsageClass, u.usage_class),
                          _enum(Direction, u.edge),
                          tuple(Usage._from_c(u.usages[i]) for i in range(min(u.count, 256))))
    t = c.u.traffic
    return TrafficEvent(c.stamp, c.domain, _enum(CatchClass, t.catch_class), t.id,
                        _enum(Direction, t.direction), t.flags, t.wire_len,
                        _bytes_of(t.data, min(t.captured_len, 180)))


@dataclass(frozen=True)
class InputEvent:
    """One press or release of a usage, or one motion step."""

    kind: InputKind
    stamp: int
    domain: int
    usage: Optional[Usage] = None
    x: int = 0
    y: int = 0
    wheel: int = 0
    pan: int = 0

    @classmethod
    def _from_c(cls, c: R.TavrinInputEvent) -> "InputEvent":
        kind = _enum(InputKind, c.kind)
        usage = None if kind == InputKind.MOTION else Usage._from_c(c.usage)
        return cls(kind, c.stamp, c.domain, usage, c.x, c.y, c.wheel, c.pan)

    def _to_c(self) -> R.TavrinInputEvent:
        usage = self.usage._to_c() if self.usage is not None else R.TavrinUsage()
        return R.TavrinInputEvent(int(self.kind), self.stamp, self.domain, usage, self.x,
                                  self.y, self.wheel, self.pan)


@dataclass(frozen=True)
class TimePoint:
    """An event's host time (ns since the timeline was made), its box stamp
    widened past the 32-bit wrap, and how much later than the best case it
    arrived."""

    host_ns: int
    box_us: int
    lag_ns: int

    _from_c = _plain_record()


@dataclass(frozen=True)
class SessionNotice:
    """One change of the session's state, when it happened (CLOCK_MONOTONIC
    ns) and the session's reconnect and restart counters then."""

    event: SessionEvent
    at_ns: int
    reconnects: int
    restarts: int

    @classmethod
    def _from_c(cls, c: R.TavrinSessionNotice) -> "SessionNotice":
        return cls(_enum(SessionEvent, c.event), c.at_ns, c.reconnects, c.restarts)


# ---- clips ----------------------------------------------------------------


@dataclass(frozen=True)
class ClipStatus:
    """The clip's status as the box reports it; state 0 with counters[1]
    == 0 means no content. held: the usages the clip holds down."""

    state: int
    counters: tuple[int, int, int, int]
    value64: int
    value32: int
    held: tuple[Usage, ...]

    @classmethod
    def _from_c(cls, c: R.TavrinClipStatus) -> "ClipStatus":
        return cls(c.state, tuple(c.counters), c.value64, c.value32,
                   tuple(Usage._from_c(c.held[i]) for i in range(min(c.held_count, 256))))

    def is_held(self, usage: Usage) -> bool:
        usage = _args.instance("usage", usage, Usage, "Usage.key(4)")
        c = R.TavrinClipStatus(self.state)
        c.held_count = len(self.held)
        for i, u in enumerate(self.held):
            c.held[i] = u._to_c()
        return bool(lib.tavrin_clip_status_is_held(ctypes.byref(c), usage._to_c()))


@dataclass(frozen=True)
class ClipTrigger:
    """A usage trigger: runs action on an edge of a physical usage; with
    consume the triggering input is not passed on."""

    usage: Usage
    edge: Edge
    action: ClipCommand
    consume: bool = False

    def __post_init__(self) -> None:
        _args.instance("usage", self.usage, Usage, "Usage.key(4)")
        _set(self, "edge", _args.member("edge", self.edge, Edge))
        _set(self, "action", _args.member("action", self.action, ClipCommand))
        _set(self, "consume", _args.flag("consume", self.consume))

    @classmethod
    def _from_c(cls, c: R.TavrinClipTrigger) -> "ClipTrigger":
        return _trusted(cls, Usage._from_c(c.usage), _enum(Edge, c.edge),
                        _enum(ClipCommand, c.action), bool(c.consume))

    def _to_c(self) -> R.TavrinClipTrigger:
        return R.TavrinClipTrigger(self.usage._to_c(), int(self.edge), int(self.action),
                                   self.consume)


@dataclass(frozen=True)
class ClipPacketTrigger:
    """A packet trigger: runs action on a USB packet of a traffic class
    (HID_IN to EMIT) and id (0xFFFF: every id) whose bytes, ANDed with
    mask, equal match. With once_per_run it fires once per run of matching
    packets: the first selector bytes select the stream, the rest are the
    condition whose end ends a run."""

    catch_class: CatchClass
    id: int
    direction: Direction
    action: ClipCommand
    match: bytes = b""
    mask: bytes = b""
    consume: bool = False
    once_per_run: bool = False
    selector: int = 0

    def __post_init__(self) -> None:
        """id is 0 to 65535, selector 0 to 255, match and mask at most 16 bytes."""
        _set(self, "catch_class", _args.member("catch_class", self.catch_class, CatchClass))
        _set(self, "id", _args.integer("id", self.id, U16))
        _set(self, "direction", _args.member("direction", self.direction, Direction))
        _set(self, "action", _args.member("action", self.action, ClipCommand))
        _set(self, "match", _args.data("match", self.match, 16))
        _set(self, "mask", _args.data("mask", self.mask, 16))
        _set(self, "consume", _args.flag("consume", self.consume))
        _set(self, "once_per_run", _args.flag("once_per_run", self.once_per_run))
        _set(self, "selector", _args.integer("selector", self.selector, U8))

    @classmethod
    def _from_c(cls, c: R.TavrinClipPacketTrigger) -> "ClipPacketTrigger":
        return _trusted(cls, _enum(CatchClass, c.catch_class), c.id,
                        _enum(Direction, c.direction), _enum(ClipCommand, c.action),
                        _bytes_of(c.match, min(c.match_len, 16)),
                        _bytes_of(c.mask, min(c.mask_len, 16)), bool(c.consume),
                        bool(c.once_per_run), c.selector)

    def _to_c(self) -> R.TavrinClipPacketTrigger:
        c = R.TavrinClipPacketTrigger(int(self.catch_class), 0, self.id, int(self.direction),
                                      int(self.action), self.consume, self.once_per_run,
                                      self.selector)
        c.match_len = _fill(c.match, self.match, "match")
        c.mask_len = _fill(c.mask, self.mask, "mask")
        return c


@dataclass(frozen=True)
class ClipPacketTriggerEntry:
    """A packet trigger as the box reports it, with the value it adds."""

    trigger: ClipPacketTrigger
    box_value: int

    @classmethod
    def _from_c(cls, c: R.TavrinClipPacketTriggerEntry) -> "ClipPacketTriggerEntry":
        return cls(ClipPacketTrigger._from_c(c.trigger), c.box_value)


@dataclass(frozen=True)
class ClipSettings:
    """The clip's configuration as the box reports it. autolock: the
    blanket groups locked while the clip plays."""

    autolock: frozenset[Blanket]
    loop: bool
    retain: bool
    flag2: int
    ride: bool
    triggers: tuple[ClipTrigger, ...]
    packet_triggers: tuple[ClipPacketTriggerEntry, ...]

    @classmethod
    def _from_c(cls, c: R.TavrinClipSettings) -> "ClipSettings":
        groups = frozenset(_enum(Blanket, g) for g in range(8) if c.autolock >> g & 1)
        return cls(groups, bool(c.loop), bool(c.retain), c.flag2, bool(c.ride),
                   tuple(ClipTrigger._from_c(c.triggers[i])
                         for i in range(min(c.trigger_count, 8))),
                   tuple(ClipPacketTriggerEntry._from_c(c.packet_triggers[i])
                         for i in range(min(c.packet_trigger_count, 8))))

__all__ = [
    "UsageClass",
    "Axis",
    "Action",
    "Direction",
    "MotionKind",
    "Blanket",
    "Timing",
    "Pending",
    "TransformOp",
    "RewriteClass",
    "RewriteAction",
    "LogLevel",
    "CatchClass",
    "EventKind",
    "InputKind",
    "ClipCommand",
    "Edge",
    "SessionEvent",
    "DeviceKind",
    "Usage",
    "Motion",
    "LockTarget",
    "PortInfo",
    "Version",
    "DeviceInfo",
    "BoxInfo",
    "Health",
    "Caps",
    "Rate",
    "Stats",
    "Counters",
    "ImperfectStatus",
    "EmitPaceStatus",
    "Bearing",
    "RenderStatus",
    "SpreadStatus",
    "MovementRiding",
    "FirmwareInfo",
    "LockEntry",
    "Locks",
    "Transform",
    "Transforms",
    "RewriteRule",
    "RewriteEntry",
    "RewriteTable",
    "Patch",
    "PatchEntry",
    "PatchSet",
    "SetupPacket",
    "TransferResult",
    "LogLine",
    "CatchFilter",
    "CatchEntry",
    "CatchState",
    "MotionEvent",
    "UsageEvent",
    "TrafficEvent",
    "InputEvent",
    "TimePoint",
    "SessionNotice",
    "ClipStatus",
    "ClipTrigger",
    "ClipPacketTrigger",
    "ClipPacketTriggerEntry",
    "ClipSettings",
    "CatchEvent",
    "Target",
    "LOCK_TARGET_USAGE",
]
