"""Boxes arriving and leaving: the hotplug monitor.

    import tavrin
    with tavrin.Monitor(enumerate=True) as monitor:    # also `async for`
        for change in monitor:
            print(change.kind.name, change.port.path, change.usb_path)

A Monitor reports each box port (as tavrin.find_ports() lists them) that
appears or goes away, as BoxChange records. With enumerate=True the boxes
present come first, as arrivals; serial= keeps only the box with that USB
serial number. Like the streams it is an iterator and an async iterator
over the library's descriptor, so waiting costs no thread and Ctrl-C
interrupts a blocking wait. A monitor never ends by itself: close() wakes
whoever waits on it, and iteration then ends (recv() raises ValueError).
"""
from __future__ import annotations

import ctypes
import enum
from ctypes import c_void_p
from dataclasses import dataclass
from typing import Iterator, Optional

from . import _cstructs as R
from ._lib import lib
from .errors import DisconnectedError, check
from .records import PortInfo
from .streams import _Stream


class MonitorFlag(enum.IntFlag):
    ENUMERATE = 1


class BoxChangeKind(enum.IntEnum):
    ARRIVED = 1
    LEFT = 2


def _text(raw: bytes) -> str:
    return raw.decode("utf-8", errors="replace")


@dataclass(frozen=True)
class BoxChange:
    """One box that arrived or left: its port as the scan lists it, where
    its bridge sits on the USB bus ("1-1.4"), and the bridge's USB texts
    (None when it has none). at_ns is CLOCK_MONOTONIC
    (time.monotonic_ns()) when the library learned of it."""

    kind: BoxChangeKind
    at_ns: int
    port: PortInfo
    usb_path: str
    manufacturer: Optional[str]
    product: Optional[str]

    @classmethod
    def _from_c(cls, c: R.TavrinMonitorRecord) -> "BoxChange":
        return cls(BoxChangeKind(c.event), c.at_ns, PortInfo._from_c(c.port), _text(c.usb_path),
                   _text(c.manufacturer) if c.has_manufacturer else None,
                   _text(c.product) if c.has_product else None)


class Monitor(_Stream[BoxChange]):
    """Boxes arriving and leaving. Any thread may use it, several at once
    (each change goes to one of them); close() wakes every waiter."""

    _what = "hotplug monitor"
    _record = R.TavrinMonitorRecord
    _free = lib.tavrin_monitor_free
    _try_recv = lib.tavrin_monitor_try_recv
    _recv = lib.tavrin_monitor_recv
    _recv_timeout = lib.tavrin_monitor_recv_timeout
    _fd = lib.tavrin_monitor_fd

    def __init__(self, enumerate: bool = False, serial: Optional[str] = None) -> None:  # noqa: A002
        ptr = c_void_p()
        check(lib.tavrin_monitor_new(int(MonitorFlag.ENUMERATE) if enumerate else 0,
                                     None if serial is None else serial.encode(),
                                     ctypes.byref(ptr)))
        super().__init__(ptr.value)

    def _convert(self, c: R.TavrinMonitorRecord) -> BoxChange:
        return BoxChange._from_c(c)

    def _end_or_item(self) -> tuple[bool, Optional[BoxChange]]:
        # A monitor ends only when closed; its descriptor may wake once with
        # nothing to take (another serial port came or went).
        return False, None

    def __iter__(self) -> Iterator[BoxChange]:
        while True:
            try:
                yield self.recv()
            except (DisconnectedError, ValueError):
                if self._handle.closed:
                    return
                raise
