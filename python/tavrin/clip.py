"""Clips: macros the box stores and plays by itself.

A clip is an ordered list of frames (what the box does in one step of
playback) and gaps (pauses, in a unit that is the box's). Build frames and
builders on the host, then append a builder to the box's clip through a
Clip. Frames and builders take anything while they are filled; the limits
are checked when a builder is appended: at most 8 edges and 8 raw reports
per frame, raw reports IN or OUT, OUT transfers carrying exactly wLength
data bytes (IN ones none), and at most 512 encoded bytes per frame.
"""
from __future__ import annotations

import ctypes
from typing import Iterable, Optional, TypeVar

from . import _args
from . import _cstructs as R
from ._args import I16, U8, U16
from ._handle import Handle, Owner
from ._lib import lib
from .errors import check
from .records import (
    Action,
    Blanket,
    ClipPacketTrigger,
    ClipSettings,
    ClipStatus,
    ClipTrigger,
    Direction,
    Edge,
    SetupPacket,
    Usage,
)


def _usage(value: object) -> Usage:
    return _args.instance("usage", value, Usage, "Usage.key(4)")


def _buffer(data: bytes) -> Optional[ctypes.Array]:
    return (ctypes.c_uint8 * len(data)).from_buffer_copy(data) if data else None


S = TypeVar("S", bound="_Steps")


class _Steps(Owner):
    """The edge, motion, raw and transfer steps frames and builders share;
    each returns self, so calls chain."""

    _prefix: str
    _handle: Handle

    def _call(self: S, op: str, *args: object) -> S:
        with self._handle.use() as p:
            check(getattr(lib, f"{self._prefix}_{op}")(p, *args))
        return self

    def edge(self: S, usage: Usage, action: Action) -> S:
        """Adds an edge: action SOFT_RELEASE, PRESS or FORCE_RELEASE."""
        return self._call("edge", _usage(usage)._to_c(), _args.member("action", action, Action))

    def press(self: S, usage: Usage) -> S:
        return self._call("press", _usage(usage)._to_c())

    def release(self: S, usage: Usage) -> S:
        return self._call("release", _usage(usage)._to_c())

    def force_release(self: S, usage: Usage) -> S:
        return self._call("force_release", _usage(usage)._to_c())

    def move(self: S, dx: int, dy: int) -> S:
        """Cursor motion; dx and dy are -32768 to 32767."""
        return self._call("move", _args.integer("dx", dx, I16), _args.integer("dy", dy, I16))

    def wheel(self: S, value: int) -> S:
        """Wheel motion, -32768 to 32767."""
        return self._call("wheel", _args.integer("value", value, I16))

    def pan(self: S, value: int) -> S:
        """Pan motion, -32768 to 32767."""
        return self._call("pan", _args.integer("value", value, I16))

    def raw(self: S, endpoint: int, direction: Direction, data: bytes = b"") -> S:
        """Adds a raw report to endpoint 0 to 255; direction must be IN or
        OUT by the time it is appended."""
        data = _args.data("data", data)
        return self._call("raw", _args.integer("endpoint", endpoint, U8),
                          _args.member("direction", direction, Direction), _buffer(data),
                          len(data))

    def transfer(self: S, target: int, setup: SetupPacket, out_data: bytes = b"") -> S:
        """Adds a control transfer to target 0 to 255 (OUT data copied)."""
        target = _args.integer("target", target, U8)
        setup = _args.instance("setup", setup, SetupPacket)
        out_data = _args.data("out_data", out_data)
        return self._call("transfer", target, setup._to_c(), _buffer(out_data), len(out_data))

    def clear(self: S) -> S:
        return self._call("clear")

    def __len__(self) -> int:
        """Encoded length in bytes."""
        with self._handle.use() as p:
            return getattr(lib, f"{self._prefix}_byte_len")(p)



class ClipFrame(_Steps):
    """One step of playback; not tied to any device. Setting motion,
    wheel or pan replaces the frame's value."""

    _prefix = "tavrin_clip_frame"

    def __init__(self) -> None:
        self._handle = Handle(lib.tavrin_clip_frame_new(), lib.tavrin_clip_frame_free,
                              "clip frame")


class ClipBuilder(_Steps):
    """The ordered frames and gaps one append sends; not tied to any
    device. Each step method appends a new frame holding only that step."""

    _prefix = "tavrin_clip_builder"

    def __init__(self) -> None:
        self._handle = Handle(lib.tavrin_clip_builder_new(), lib.tavrin_clip_builder_free,
                              "clip builder")

    def frame(self, frame: ClipFrame) -> "ClipBuilder":
        """Appends a copy of the frame; the caller keeps its frame."""
        frame = _args.instance("frame", frame, ClipFrame)
        with frame._handle.use() as f:
            return self._call("frame", f)

    def gap(self, value: int) -> "ClipBuilder":
        """Appends a gap of 0 to 65535 (in the box's unit); a gap of 0
        appends nothing."""
        return self._call("gap", _args.integer("value", value, U16))


class Clip(Owner):
    """A handle on the one clip the box holds per session. Every handle of
    a session addresses that same clip; a handle keeps its session alive.
    Settings and triggers are remembered and restored after a box restart.
    Closing releases the handle; the clip on the box is untouched."""

    def __init__(self, ptr: int) -> None:
        self._handle = Handle(ptr, lib.tavrin_clip_free, "clip")

    def _call(self, fn, *args: object) -> None:
        with self._handle.use() as p:
            check(fn(p, *args))

    def append(self, builder: ClipBuilder) -> None:
        """Checks every frame of the builder, then sends its entries in frames
        of at most 512 bytes. Nothing is sent when a frame fails a check."""
        builder = _args.instance("builder", builder, ClipBuilder)
        with builder._handle.use() as b:
            self._call(lib.tavrin_clip_append, b)

    def start(self) -> None:
        self._call(lib.tavrin_clip_start)

    def stop(self) -> None:
        self._call(lib.tavrin_clip_stop)

    def pause(self) -> None:
        self._call(lib.tavrin_clip_pause)

    def resume(self) -> None:
        self._call(lib.tavrin_clip_resume)

    def restart(self) -> None:
        self._call(lib.tavrin_clip_restart)

    def toggle(self) -> None:
        self._call(lib.tavrin_clip_toggle)

    def finalize(self) -> None:
        self._call(lib.tavrin_clip_finalize)

    def clear(self) -> None:
        """Empties the clip's content; settings and triggers stay."""
        self._call(lib.tavrin_clip_clear)

    def set_loop(self, on: bool) -> None:
        self._call(lib.tavrin_clip_set_loop, _args.flag("on", on))

    def set_retain(self, on: bool) -> None:
        self._call(lib.tavrin_clip_set_retain, _args.flag("on", on))

    def set_ride(self, on: bool) -> None:
        self._call(lib.tavrin_clip_set_ride, _args.flag("on", on))

    def set_autolock(self, groups: Iterable[Blanket]) -> None:
        """Blanket groups locked while the clip plays; empty for none."""
        if isinstance(groups, (str, bytes)) or not hasattr(groups, "__iter__"):
            raise _args.wrong_type("groups", "a list of Blanket groups", groups)
        data = bytes(_args.member(f"groups[{i}]", g, Blanket) for i, g in enumerate(groups))
        self._call(lib.tavrin_clip_set_autolock, _buffer(data), len(data))

    @property
    def lost(self) -> bool:
        """True when a box restart wiped content this session had appended:
        append it again. Cleared by the next append or clear."""
        with self._handle.use() as p:
            return bool(lib.tavrin_clip_lost(p))

    def query_status(self) -> ClipStatus:
        out = R.TavrinClipStatus()
        self._call(lib.tavrin_clip_query_status, ctypes.byref(out))
        return ClipStatus._from_c(out)

    def query_config(self) -> ClipSettings:
        out = R.TavrinClipSettings()
        self._call(lib.tavrin_clip_query_config, ctypes.byref(out))
        return ClipSettings._from_c(out)

    def bind(self, trigger: ClipTrigger) -> None:
        """Binding a trigger with the (usage, edge) of a bound one replaces it."""
        trigger = _args.instance("trigger", trigger, ClipTrigger)
        self._call(lib.tavrin_clip_bind, trigger._to_c())

    def unbind(self, usage: Usage, edge: Edge) -> None:
        self._call(lib.tavrin_clip_unbind, _usage(usage)._to_c(),
                   _args.member("edge", edge, Edge))

    def bind_packet(self, trigger: ClipPacketTrigger) -> None:
        trigger = _args.instance("trigger", trigger, ClipPacketTrigger)
        self._call(lib.tavrin_clip_bind_packet, ctypes.byref(trigger._to_c()))

    def unbind_packet(self, trigger: ClipPacketTrigger) -> None:
        """A packet trigger is identified by class, id, direction, match and
        mask; unbinding reads only those."""
        trigger = _args.instance("trigger", trigger, ClipPacketTrigger)
        self._call(lib.tavrin_clip_unbind_packet, ctypes.byref(trigger._to_c()))

    def clear_triggers(self) -> None:
        """Unbinds every trigger of both kinds."""
        self._call(lib.tavrin_clip_clear_triggers)
