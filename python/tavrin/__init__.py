"""tavrin: drive a Tavrin USB input-proxy box from Python.

A pure-Python binding (ctypes) of libtavrin. It finds libtavrin.so.9
through the loader path, or at the path in the TAVRIN_LIBRARY environment
variable.

    import tavrin
    with tavrin.open("/dev/ttyACM0") as box:
        print(box.query_version().firmware_text)
        box.press(tavrin.Usage.key(4))
        box.soft_release(tavrin.Usage.key(4))
        with box.input_events() as events:
            for event in events:
                print(event)

Failures raise TavrinError subclasses carrying the status, its name and
the library's message.
"""
from __future__ import annotations

import ctypes as _ctypes
import os as _os
from typing import List as _List, Optional as _Optional

from . import _args
from . import _cstructs as _R
from ._lib import LibraryNotFound, lib as _clib
from .clip import Clip, ClipBuilder, ClipFrame
from .device import Device, Progress, _opened
from .errors import *  # noqa: F401,F403  (the exception classes and Status)
from .errors import STATUS_ERRORS, Status, TavrinError, status_name
from .records import *  # noqa: F401,F403  (the enumerations and records)
from .records import BoxInfo, PortInfo
from .streams import EventStream, InputStream, LogStream, SessionNotices
from .monitor import BoxChange, BoxChangeKind, Monitor, MonitorFlag
from .timeline import Timeline
from .service import ServiceDevice, ServiceNotFound, connect  # tavrind over D-Bus

__version__ = "3.4.2"

VERSION: str = _clib.tavrin_version_string().decode()
"""The library's version text."""
ABI_VERSION: int = _clib.tavrin_abi_version()
KEEPALIVE_CADENCE_MS: int = _clib.tavrin_default_keepalive_cadence_ms()
QUERY_TIMEOUT_MS: int = _clib.tavrin_default_query_timeout_ms()
TRANSFER_TIMEOUT_MS: int = _clib.tavrin_default_transfer_timeout_ms()


def open(path: _Optional[str | _os.PathLike[str]] = None,  # noqa: A001
         id: _Optional[str] = None) -> Device:
    """Opens a box: the one on serial port path, the one whose MAC (any
    separators, any case) or USB serial number (any case) is id, or, with
    neither, the first box the port scan lists. A path or id that is not
    valid UTF-8 is refused by the library (InvalidArgumentError)."""
    if path is not None and id is not None:
        raise _args.out_of_range("id", "give a path or an id, not both")
    if path is not None:
        if not isinstance(path, (str, bytes, _os.PathLike)):
            raise _args.wrong_type("path", "a str or path", path)
        return Device(_opened(_clib.tavrin_device_open, _c_text("path", _os.fsencode(path))))
    if id is not None:
        if not isinstance(id, str):
            raise _args.wrong_type("id", "a str", id)
        # As typed: an id that is not UTF-8 reaches the library, which says so.
        return Device(_opened(_clib.tavrin_device_open_by_id,
                              _c_text("id", id.encode("utf-8", "surrogateescape"))))
    return Device(_opened(_clib.tavrin_device_find))


def _c_text(name: str, raw: bytes) -> bytes:
    if b"\0" in raw:
        raise _args.out_of_range(name, f"{name} must not contain a NUL character, got {raw!r}")
    return raw


def find_mouse_box() -> Device:
    """Opens the first listed box that clones a mouse."""
    return Device(_opened(_clib.tavrin_device_find_mouse_box))


def find_keyboard_box() -> Device:
    """Opens the first listed box that clones a keyboard."""
    return Device(_opened(_clib.tavrin_device_find_keyboard_box))


def _array_fill(fn, record: type, convert):
    total = _ctypes.c_size_t()
    fn(None, 0, _ctypes.byref(total))
    while True:
        capacity = total.value
        out = (record * max(capacity, 1))()
        copied = fn(out, capacity, _ctypes.byref(total))
        # Boxes plugged in between the two calls: ask again with room for them.
        if total.value <= capacity:
            return [convert(out[i]) for i in range(copied)]


def list() -> _List[BoxInfo]:  # noqa: A001
    """The boxes that answer, in port scan order. Opens every box port in
    turn to ask its version, so it takes a moment."""
    return _array_fill(_clib.tavrin_list, _R.TavrinBoxInfo, BoxInfo._from_c)


def find_ports() -> _List[PortInfo]:
    """The serial ports of attached boxes (USB 1a86:55d3)."""
    return _array_fill(_clib.tavrin_find_ports, _R.TavrinPortInfo, PortInfo._from_c)
