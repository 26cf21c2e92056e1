"""Mapping box timestamps onto the host's monotonic clock."""
from __future__ import annotations

import ctypes
import time
from typing import Optional, Union

from . import _args
from . import _cstructs as R
from ._args import U8, U32, U64
from ._handle import Handle, Owner
from ._lib import lib
from .records import (
    CatchEvent,
    InputEvent,
    MotionEvent,
    TimePoint,
    TrafficEvent,
    UsageEvent,
)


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
        if not isinstance(event, (MotionEvent, UsageEvent, TrafficEvent, InputEvent)):
            raise _args.wrong_type("event", "an event a stream handed out", event)
        _args.integer("event.stamp", event.stamp, U32)
        _args.integer("event.domain", event.domain, U8)
        arrived = self.now_ns() if now_ns is None else _args.integer("now_ns", now_ns, U64)
        out = R.TavrinTimePoint()
        c = event._to_c()
        fn = lib.tavrin_timeline_observe_input if isinstance(event, InputEvent) \
            else lib.tavrin_timeline_observe
        with self._handle.use() as p:
            ok = fn(p, ctypes.byref(c), arrived, ctypes.byref(out))
        return TimePoint._from_c(out) if ok else None

    def reset(self, domain: int) -> None:
        with self._handle.use() as p:
            lib.tavrin_timeline_reset(p, _args.integer("domain", domain, U8))

    def samples(self, domain: int) -> int:
        with self._handle.use() as p:
            return lib.tavrin_timeline_samples(p, _args.integer("domain", domain, U8))
