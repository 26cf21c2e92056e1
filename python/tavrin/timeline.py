"""Mapping box timestamps onto the host's monotonic clock."""
from __future__ import annotations

import ctypes
import time
from typing import Optional, Union

from . import _cstructs as R
from ._handle import Handle, Owner
from ._lib import lib
from .records import CatchEvent, InputEvent, TimePoint


class Timeline(Owner):
    """Maps box timestamps onto the host monotonic clock. Host times are
    nanoseconds since the timeline was made. One thread at a time."""

    def __init__(self) -> None:
        self._handle = Handle(lib.tavrin_timeline_new(), lib.tavrin_timeline_free, "timeline")
        self._made_ns = time.monotonic_ns()

    def now_ns(self) -> int:
        """Nanoseconds since the timeline was made."""
        return time.monotonic_ns() - self._made_ns

    def observe(self, event: Union[CatchEvent, InputEvent],
                now_ns: Optional[int] = None) -> Optional[TimePoint]:
        """The event's host time, given when it arrived (default: now). None
        for a clock domain above 1 or a now_ns past the clock."""
        arrived = self.now_ns() if now_ns is None else now_ns
        out = R.TavrinTimePoint()
        c = event._to_c()
        fn = lib.tavrin_timeline_observe_input if isinstance(event, InputEvent) \
            else lib.tavrin_timeline_observe
        with self._handle.use() as p:
            ok = fn(p, ctypes.byref(c), arrived, ctypes.byref(out))
        return TimePoint._from_c(out) if ok else None

    def reset(self, domain: int) -> None:
        with self._handle.use() as p:
            lib.tavrin_timeline_reset(p, domain)

    def samples(self, domain: int) -> int:
        with self._handle.use() as p:
            return lib.tavrin_timeline_samples(p, domain)
