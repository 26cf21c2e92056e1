"""A box held by tavrind, reached over D-Bus.

When the service holds a box, several programs use it at once: connect()
finds the service and returns a ServiceDevice, which offers the Device
methods the service publishes, and stream iterators whose events arrive
over a descriptor of their own:

    import tavrin
    with tavrin.connect() as box:                    # or connect(port=...), connect(id=...)
        box.press(tavrin.Usage.key(4))
        box.lock(tavrin.Usage.key(5), scoped=True)   # withdrawn when this process ends
        for event in box.input_events():
            print(event.kind.name, event.usage)

Failures raise the same exceptions as Device (TransportError, ...), named
after the service's org.tavrin.Error.* reply. Needs python3-dbus.
"""
from __future__ import annotations

import os
import socket
import struct
from typing import Iterator, Optional

from .errors import STATUS_ERRORS, ProtocolVersionError, Status, TavrinError, status_name
from .records import (Axis, Blanket, Direction, InputEvent, InputKind, LockEntry, Locks,
                      LockTarget, SessionEvent, SessionNotice, Usage, UsageClass, Version,
                      _enum)

__all__ = ["connect", "find_services", "ServiceDevice", "ServiceNotFound"]

NAME_PREFIX = "org.tavrin.Box."
INTERFACE = "org.tavrin.Box1"
_HEADER = struct.Struct("<B7xQQ")
_INPUT = struct.Struct("<BBBxHxxIhhhh")
_NOTICE = struct.Struct("<B7xQQQ")
_KIND_INPUT, _KIND_NOTICE, _KIND_LOG = 1, 2, 3


class ServiceNotFound(LookupError):
    """No tavrind on the session or system bus holds the box asked for."""


def _dbus():
    try:
        import dbus  # python3-dbus
    except ImportError as e:  # pragma: no cover - depends on the system
        raise ImportError("tavrin.connect() needs python3-dbus (apt install python3-dbus)") from e
    return dbus


def _error_from(e) -> Exception:
    """The tavrin exception for a D-Bus error reply of the service."""
    name = e.get_dbus_name() or ""
    message = e.get_dbus_message() or str(e)
    if not name.startswith("org.tavrin.Error."):
        return e
    wanted = name.rsplit(".", 1)[1]
    for status in Status:
        words = status_name(int(status)).removeprefix("TAVRIN_ERR_").split("_")
        if "".join(w.capitalize() for w in words) == wanted:
            cls = STATUS_ERRORS.get(status, TavrinError)
            if cls is ProtocolVersionError:
                return cls(int(status), message, 0)
            return cls(int(status), message)
    return TavrinError(-1, message)


def _buses(address: Optional[str]):
    dbus = _dbus()
    if address is not None:
        yield dbus.bus.BusConnection(address)
        return
    for make in (dbus.SessionBus, dbus.SystemBus):
        try:
            yield make(private=True)
        except dbus.DBusException:
            continue


def _path_of(name: str) -> str:
    return "/org/tavrin/Box/" + name[len(NAME_PREFIX):]


def find_services(address: Optional[str] = None) -> list[tuple[str, str, str]]:
    """The services on the bus: (bus name, port, serial) of each."""
    found = []
    for bus in _buses(address):
        for name in bus.list_names():
            if not str(name).startswith(NAME_PREFIX):
                continue
            props = bus.get_object(name, _path_of(name)).GetAll(
                INTERFACE, dbus_interface="org.freedesktop.DBus.Properties")
            found.append((str(name), str(props["Port"]), str(props["Serial"])))
    return found


def connect(port: Optional[str] = None, id: Optional[str] = None,
            address: Optional[str] = None) -> "ServiceDevice":
    """The service holding the box on `port`, or with serial number `id`, or
    the first one found; on the session bus, then the system bus (or the bus
    at `address`). Raises ServiceNotFound when none holds it."""
    for bus in _buses(address):
        for name in bus.list_names():
            name = str(name)
            if not name.startswith(NAME_PREFIX):
                continue
            props = bus.get_object(name, _path_of(name)).GetAll(
                INTERFACE, dbus_interface="org.freedesktop.DBus.Properties")
            if port is not None and os.path.realpath(str(props["Port"])) != os.path.realpath(port):
                continue
            if id is not None and str(props["Serial"]).lower() != id.lower():
                continue
            return ServiceDevice(bus, name)
        bus.close()
    raise ServiceNotFound("no tavrind holds " + (port or id or "a box"))


def _target(what) -> tuple[int, int, int]:
    t = LockTarget.of(what)
    if t.usage is not None:
        return 4, int(t.usage.usage_class), t.usage.id
    return int(t.axis), 0, 0


class _RecordStream:
    """Records of one kind from a service stream descriptor; iterate it, or
    use it in a poll loop through fileno(). dropped: records the service
    could not queue for this reader because it fell behind."""

    _kind = 0

    def __init__(self, fd) -> None:
        self._sock = socket.socket(fileno=fd.take())
        self.dropped = 0

    def fileno(self) -> int:
        return self._sock.fileno()

    def close(self) -> None:
        """Ends the stream; the service drops its subscription."""
        self._sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __iter__(self):
        return self

    def recv(self, timeout: Optional[float] = None):
        """The next record, or None when `timeout` seconds passed first.
        Raises EOFError when the service ended the stream."""
        self._sock.settimeout(timeout)
        while True:
            try:
                data = self._sock.recv(1024)
            except socket.timeout:
                return None
            if not data:
                raise EOFError("the service ended the stream")
            kind, self.dropped, host_ns = _HEADER.unpack_from(data)
            if kind == self._kind:
                return self._decode(data[_HEADER.size:], host_ns)

    def __next__(self):
        try:
            return self.recv()
        except EOFError:
            raise StopIteration from None

    def _decode(self, payload: bytes, host_ns: int):
        raise NotImplementedError


class ServiceInputStream(_RecordStream):
    """Decoded presses, releases and motion (InputEvent)."""

    _kind = _KIND_INPUT

    def _decode(self, payload: bytes, host_ns: int) -> InputEvent:
        kind, domain, cls, ident, stamp, x, y, wheel, pan = _INPUT.unpack_from(payload)
        kind = _enum(InputKind, kind)
        usage = None if kind == InputKind.MOTION else Usage(_enum(UsageClass, cls), ident)
        return InputEvent(kind, stamp, domain, usage, x, y, wheel, pan)


class ServiceNotices(_RecordStream):
    """The session's state changes (SessionNotice)."""

    _kind = _KIND_NOTICE

    def _decode(self, payload: bytes, host_ns: int) -> SessionNotice:
        event, at_ns, reconnects, restarts = _NOTICE.unpack_from(payload)
        return SessionNotice(_enum(SessionEvent, event), at_ns, reconnects, restarts)


class ServiceLogs(_RecordStream):
    """The box's log lines, as (level, text)."""

    _kind = _KIND_LOG

    def _decode(self, payload: bytes, host_ns: int) -> tuple[int, str]:
        return payload[0], payload[1:].decode(errors="replace")


class ServiceDevice:
    """The box a tavrind holds, with the Device methods the service offers.
    Locks, scales, transforms and rewrite rules take scoped=True to last
    only while this connection is on the bus."""

    def __init__(self, bus, name: str) -> None:
        self._bus = bus
        self.name = name
        self._box = _dbus().Interface(bus.get_object(name, _path_of(name)), INTERFACE)

    def _call(self, method: str, *args):
        try:
            return getattr(self._box, method)(*args)
        except _dbus().DBusException as e:
            raise _error_from(e) from None

    def close(self) -> None:
        """Leaves the bus: the service withdraws the scoped changes."""
        self._bus.close()

    def __enter__(self) -> "ServiceDevice":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    # ---- what the box reports
    def query_version(self) -> Version:
        proto, firmware, mac, name = self._call("Version")
        return Version(int(proto), tuple(int(p) for p in str(firmware).split(".")),
                       bytes.fromhex(str(mac).replace(":", "")), str(name))

    def query_locks(self) -> Locks:
        entries = []
        for target, cls, ident, whole, direction, scale in self._call("Locks"):
            t = (LockTarget(usage=Usage(_enum(UsageClass, int(cls)), int(ident)))
                 if int(target) == 4 else LockTarget(axis=_enum(Axis, int(target))))
            entries.append(LockEntry(t, bool(whole), _enum(Direction, int(direction)),
                                     int(scale)))
        return Locks(tuple(entries))

    # ---- injection and motion
    def inject(self, usage: Usage, action: int) -> None:
        self._call("Inject", int(usage.usage_class), usage.id, int(action))

    def press(self, usage: Usage) -> None:
        self._call("Press", int(usage.usage_class), usage.id)

    def soft_release(self, usage: Usage) -> None:
        self._call("SoftRelease", int(usage.usage_class), usage.id)

    def force_release(self, usage: Usage) -> None:
        self._call("ForceRelease", int(usage.usage_class), usage.id)

    def move_rel(self, dx: int, dy: int, now: bool = False) -> None:
        self._call("MoveNow" if now else "Move", dx, dy)

    def wheel(self, delta: int, now: bool = False) -> None:
        self._call("Wheel", delta)
        if now:
            self._call("FlushMotion")

    def pan(self, delta: int, now: bool = False) -> None:
        self._call("Pan", delta)
        if now:
            self._call("FlushMotion")

    def flush_motion(self) -> None:
        self._call("FlushMotion")

    def discard_motion(self) -> None:
        self._call("DiscardMotion")

    # ---- locks and scaling
    def lock(self, target, direction: Direction = Direction.BOTH, scoped: bool = False) -> None:
        self._call("Lock", *_target(target), int(direction), scoped)

    def unlock(self, target, direction: Direction = Direction.BOTH, scoped: bool = False) -> None:
        self._call("Unlock", *_target(target), int(direction), scoped)

    def scale(self, target, scale: int, direction: Direction = Direction.BOTH,
              scoped: bool = False) -> None:
        self._call("Scale", *_target(target), int(direction), scale, scoped)

    def lock_all(self, group: Blanket, direction: Direction = Direction.BOTH,
                 scoped: bool = False) -> None:
        self._call("LockAll", int(group), int(direction), scoped)

    def unlock_all(self, group: Blanket, direction: Direction = Direction.BOTH,
                   scoped: bool = False) -> None:
        self._call("UnlockAll", int(group), int(direction), scoped)

    def scale_all(self, group: Blanket, scale: int, direction: Direction = Direction.BOTH,
                  scoped: bool = False) -> None:
        self._call("ScaleAll", int(group), int(direction), scale, scoped)

    def reset(self) -> None:
        self._call("Reset")

    def reapply(self) -> None:
        self._call("Reapply")

    # ---- streams
    def input_events(self, filters=None) -> ServiceInputStream:
        """Presses, releases and motion; every input class unless filters
        (CatchFilter records) say otherwise."""
        records = [(int(f.catch_class), f.id, int(f.direction), f.capture)
                   for f in (filters or [])]
        dbus = _dbus()
        return ServiceInputStream(self._call("WatchInput",
                                             dbus.Array(records, signature="(yqyy)")))

    def session_notices(self) -> ServiceNotices:
        return ServiceNotices(self._call("SessionNotices"))

    def logs(self) -> ServiceLogs:
        return ServiceLogs(self._call("Logs"))
