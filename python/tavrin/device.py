"""A session with one box: opening it, asking it, and commanding it."""
from __future__ import annotations

import ctypes
from typing import Callable, Iterable, Optional, TypeVar

from . import _args
from . import _cstructs as R
from ._args import I16, U8, U16, U32
from ._handle import Handle, Owner
from ._lib import PROGRESS_FN, lib
from ._staging import stage_watching
from .clip import Clip
from .errors import check
from .records import (
    Action,
    Axis,
    Bearing,
    Blanket,
    Caps,
    CatchFilter,
    CatchState,
    Counters,
    DeviceInfo,
    Direction,
    EmitPaceStatus,
    FirmwareInfo,
    Health,
    ImperfectStatus,
    Locks,
    Motion,
    MovementRiding,
    Patch,
    PatchSet,
    Pending,
    Rate,
    RenderStatus,
    RewriteRule,
    RewriteTable,
    SetupPacket,
    SpreadStatus,
    Stats,
    Target,
    Timing,
    TransferResult,
    Transform,
    Transforms,
    Usage,
    Version,
    filters_array,
    lock_target,
)
from .streams import EventStream, InputStream, LogStream, SessionNotices

T = TypeVar("T")

# The longest name set_name takes, in UTF-8 bytes: the box reports no more
# of its name than this in its version reply, so a longer one would read
# back cut short.
NAME_BYTES = 32

# The longest timeout transfer() takes, in seconds (the library's is in
# milliseconds, 32-bit).
LONGEST_TRANSFER_TIMEOUT = 0xFFFF_FFFF / 1000


def _usage(value: object) -> Usage:
    """The usage argument: a Usage. A bare number is refused because it
    does not say whether it is a button, a key or a media control."""
    if isinstance(value, Usage):
        return value
    if isinstance(value, int) and not isinstance(value, bool):
        raise _args.ArgumentTypeError(
            "usage", f"usage must be a Usage, not the bare number {value}: say which one, "
                     f"Usage.button({value}), Usage.key({value}) or Usage.media({value})")
    raise _args.wrong_type("usage", "a Usage such as Usage.key(4)", value)


def _direction(value: object) -> Direction:
    return _args.member("direction", value, Direction)

# Called after each window of chunks the box has acknowledged: image bytes
# sent and acknowledged so far, of total.
Progress = Callable[[int, int], None]


def _opened(fn: Callable[..., int], *args: object) -> int:
    out = ctypes.c_void_p()
    check(fn(*args, ctypes.byref(out)))
    return out.value


class Device(Owner):
    """A session with one box. Usable as a context manager; close() releases
    this handle, and the session ends when its last handle (Device, clip,
    event or input stream) is released. Every method may be called from any
    thread."""

    def __init__(self, ptr: int) -> None:
        self._handle = Handle(ptr, lib.tavrin_device_free, "device")

    # ---- life ----

    def clone(self) -> "Device":
        """A new handle on the same session."""
        with self._handle.use() as p:
            return Device(lib.tavrin_device_clone(p))

    # ---- calling ----

    def _call(self, fn: Callable[..., int], *args: object) -> None:
        with self._handle.use() as p:
            check(fn(p, *args))

    def _query(self, fn: Callable[..., int], record: type, convert: Callable[..., T],
               *args: object) -> T:
        out = record()
        self._call(fn, *args, ctypes.byref(out))
        return convert(out)

    def _open(self, fn: Callable[..., int], *args: object) -> int:
        with self._handle.use() as p:
            return _opened(fn, p, *args)

    # ---- queries (each waits up to the query timeout, 1 s) ----

    def query_version(self) -> Version:
        """The box's protocol version, firmware version, MAC and name."""
        return self._query(lib.tavrin_device_query_version, R.TavrinVersion, Version._from_c)

    def query_health(self) -> Health:
        """The box's eleven health flags."""
        return self._query(lib.tavrin_device_query_health, R.TavrinHealth, Health._from_c)

    def caps(self) -> Caps:
        """The capabilities of the cloned device. Also records its button
        count, so a lock on every button is re-sent for that many buttons
        after a reconnect or a box restart."""
        return self._query(lib.tavrin_device_caps, R.TavrinCaps, Caps._from_c)

    def query_rate(self) -> Rate:
        """The cloned device's report rate."""
        return self._query(lib.tavrin_device_query_rate, R.TavrinRate, Rate._from_c)

    def query_stats(self) -> Stats:
        """The box's statistics, its session number among them."""
        return self._query(lib.tavrin_device_query_stats, R.TavrinStats, Stats._from_c)

    def counters(self) -> Counters:
        """The session's link counters, read without asking the box."""
        return self._query(lib.tavrin_device_counters, R.TavrinCounters, Counters._from_c)

    def device_info(self) -> DeviceInfo:
        """The device the box clones (kind, name, identification bytes)."""
        return self._query(lib.tavrin_device_device_info, R.TavrinDeviceInfo,
                           DeviceInfo._from_c)

    def query_imperfect(self) -> ImperfectStatus:
        """The imperfect-clone opt-in and its two flags."""
        return self._query(lib.tavrin_device_query_imperfect, R.TavrinImperfectStatus,
                           ImperfectStatus._from_c)

    def query_movement_riding(self) -> MovementRiding:
        """Movement riding: whether a duration is set, and its milliseconds."""
        enabled, millis = ctypes.c_bool(), ctypes.c_uint32()
        self._call(lib.tavrin_device_query_movement_riding, ctypes.byref(enabled),
                   ctypes.byref(millis))
        return MovementRiding(enabled.value, millis.value)

    def query_emit_pace(self) -> EmitPaceStatus:
        """The emit pacing option."""
        return self._query(lib.tavrin_device_query_emit_pace, R.TavrinEmitPaceStatus,
                           EmitPaceStatus._from_c)

    def query_bearing(self) -> Bearing:
        """The bearing option: its duration (0 when none) and mode."""
        return self._query(lib.tavrin_device_query_bearing, R.TavrinBearing, Bearing._from_c)

    def query_render(self) -> RenderStatus:
        """The render option: its mode and two flags."""
        return self._query(lib.tavrin_device_query_render, R.TavrinRenderStatus,
                           RenderStatus._from_c)

    def query_spread(self) -> SpreadStatus:
        """The spread option's two values."""
        return self._query(lib.tavrin_device_query_spread, R.TavrinSpreadStatus,
                           SpreadStatus._from_c)

    def query_locks(self) -> Locks:
        """The box's own lock table."""
        return self._query(lib.tavrin_device_query_locks, R.TavrinLocks, Locks._from_c)

    def query_transforms(self) -> Transforms:
        """The box's own transform table; it may lack an entry the box
        refused (for naming a field the clone does not have)."""
        return self._query(lib.tavrin_device_query_transforms, R.TavrinTransforms,
                           Transforms._from_c)

    def query_rewrite(self) -> RewriteTable:
        """The box's rule table, summarised."""
        return self._query(lib.tavrin_device_query_rewrite, R.TavrinRewriteTable,
                           RewriteTable._from_c)

    def query_rewrite_entry(self, index: int) -> RewriteRule:
        """Rule `index` of the box's table, whole."""
        return self._query(lib.tavrin_device_query_rewrite_entry, R.TavrinRewriteRule,
                           RewriteRule._from_c, _args.integer("index", index, U8))

    def query_patches(self) -> PatchSet:
        """The staged patches, summarised."""
        return self._query(lib.tavrin_device_query_patches, R.TavrinPatchSet,
                           PatchSet._from_c)

    def query_patch_entry(self, index: int) -> Patch:
        """Staged patch `index`, with its data."""
        return self._query(lib.tavrin_device_query_patch_entry, R.TavrinPatch,
                           Patch._from_c, _args.integer("index", index, U8))

    def query_catch(self) -> CatchState:
        """The box's own view of its catch table."""
        return self._query(lib.tavrin_device_query_catch, R.TavrinCatchState,
                           CatchState._from_c)

    def firmware_info(self) -> FirmwareInfo:
        """The box's firmware slots."""
        return self._query(lib.tavrin_device_firmware_info, R.TavrinFirmwareInfo,
                           FirmwareInfo._from_c)

    # ---- injection and motion ----

    def inject(self, usage: Usage, action: Action) -> None:
        """SOFT_RELEASE drops the host's override of the usage, PRESS holds
        it down, FORCE_RELEASE holds it up. Press and force release are
        remembered and asserted again after a reconnect or a box restart,
        even when this call's frame failed to go out."""
        self._call(lib.tavrin_device_inject, _usage(usage)._to_c(),
                   _args.member("action", action, Action))

    def press(self, usage: Usage) -> None:
        """Holds the usage down (remembered, like inject with PRESS)."""
        self._call(lib.tavrin_device_press, _usage(usage)._to_c())

    def soft_release(self, usage: Usage) -> None:
        """Drops the host's override of the usage."""
        self._call(lib.tavrin_device_soft_release, _usage(usage)._to_c())

    def force_release(self, usage: Usage) -> None:
        """Holds the usage up (remembered, like inject with FORCE_RELEASE)."""
        self._call(lib.tavrin_device_force_release, _usage(usage)._to_c())

    def move_rel(self, dx: int, dy: int, now: bool = False) -> None:
        """Relative cursor motion, never remembered: queued behind the box's
        pending motion, or emitted at once with now. dx and dy are -32768
        to 32767."""
        dx, dy = _args.integer("dx", dx, I16), _args.integer("dy", dy, I16)
        now = _args.flag("now", now)
        fn = lib.tavrin_device_move_rel_now if now else lib.tavrin_device_move_rel
        self._call(fn, dx, dy)

    def wheel(self, delta: int, now: bool = False) -> None:
        """Wheel motion (delta -32768 to 32767), queued or (now) emitted at
        once; never remembered."""
        delta, now = _args.integer("delta", delta, I16), _args.flag("now", now)
        self._call(lib.tavrin_device_wheel_now if now else lib.tavrin_device_wheel, delta)

    def pan(self, delta: int, now: bool = False) -> None:
        """Pan motion (delta -32768 to 32767), queued or (now) emitted at
        once; never remembered."""
        delta, now = _args.integer("delta", delta, I16), _args.flag("now", now)
        self._call(lib.tavrin_device_pan_now if now else lib.tavrin_device_pan, delta)

    def flush_motion(self) -> None:
        """Emits the motion the box has queued."""
        self._call(lib.tavrin_device_flush_motion)

    def discard_motion(self) -> None:
        """Drops the motion the box has queued."""
        self._call(lib.tavrin_device_discard_motion)

    def move_axis(self, motion: Motion, timing: Timing = Timing.QUEUED,
                  pending: Pending = Pending.KEEP) -> None:
        """Any motion with its timing and the treatment of the pending motion."""
        motion = _args.instance("motion", motion, Motion, "Motion.cursor(1, 0)")
        self._call(lib.tavrin_device_move_axis, motion._to_c(),
                   _args.member("timing", timing, Timing), _args.member("pending", pending, Pending))

    # ---- locks and scaling ----

    def lock(self, target: Target, direction: Direction = Direction.BOTH) -> None:
        """Blocks an axis or usage (remembered and asserted again after a
        reconnect or a box restart). Buttons, keys and media take no WITH or
        AGAINST; a media lock always applies to both directions."""
        self._call(lib.tavrin_device_lock, lock_target(target), _direction(direction))

    def unlock(self, target: Target, direction: Direction = Direction.BOTH) -> None:
        """Lets the axis or usage pass again."""
        self._call(lib.tavrin_device_unlock, lock_target(target), _direction(direction))

    def scale(self, target: Target, scale: int, direction: Direction = Direction.BOTH) -> None:
        """Keeps scale percent of the physical value, -255 to 255: 0 blocks,
        100 passes, above 100 amplifies, negative reverses (axes only)."""
        self._call(lib.tavrin_device_scale, lock_target(target), _direction(direction),
                   _args.integer("scale", scale, I16))

    def lock_all(self, group: Blanket, direction: Direction = Direction.BOTH) -> None:
        """Locks a whole blanket group."""
        self._call(lib.tavrin_device_lock_all, _args.member("group", group, Blanket),
                   _direction(direction))

    def unlock_all(self, group: Blanket, direction: Direction = Direction.BOTH) -> None:
        """Unlocks a whole blanket group."""
        self._call(lib.tavrin_device_unlock_all, _args.member("group", group, Blanket),
                   _direction(direction))

    def scale_all(self, group: Blanket, scale: int,
                  direction: Direction = Direction.BOTH) -> None:
        """Scales a whole blanket group (scale as for scale())."""
        self._call(lib.tavrin_device_scale_all, _args.member("group", group, Blanket),
                   _direction(direction), _args.integer("scale", scale, I16))

    # ---- transforms ----

    def transform(self, transform: Transform) -> None:
        """Adds a transform (remembered; at most 32 held; adding a held
        (source, dest) pair again replaces it)."""
        transform = _args.instance("transform", transform, Transform, "Transform.swap(...)")
        self._call(lib.tavrin_device_transform, ctypes.byref(transform._to_c()))

    def untransform(self, transform: Transform) -> None:
        """Removes the (source, dest) pair; the op is not compared."""
        transform = _args.instance("transform", transform, Transform, "Transform.swap(...)")
        self._call(lib.tavrin_device_untransform, ctypes.byref(transform._to_c()))

    def transform_remap(self, source: Target, dest: Target) -> None:
        """Remaps source onto dest; the targets are checked first."""
        self._call(lib.tavrin_device_transform_remap, lock_target(source, "source"),
                   lock_target(dest, "dest"))

    def transform_swap(self, a: Axis, b: Axis) -> None:
        """Swaps two axes."""
        self._call(lib.tavrin_device_transform_swap, _args.member("a", a, Axis),
                   _args.member("b", b, Axis))

    def clear_transforms(self) -> None:
        """Removes every transform."""
        self._call(lib.tavrin_device_clear_transforms)

    # ---- rewrite rules and patches ----

    def set_rewrite(self, rule: RewriteRule) -> None:
        """Sets a rewrite rule; needs the imperfect-clone opt-in. Rules are
        remembered and sent again after a reconnect or a box restart."""
        rule = _args.instance("rule", rule, RewriteRule)
        self._call(lib.tavrin_device_set_rewrite, ctypes.byref(rule._to_c()))

    def remove_rewrite(self, rule: RewriteRule) -> None:
        """Removes the rule with this identity; needs no opt-in."""
        rule = _args.instance("rule", rule, RewriteRule)
        self._call(lib.tavrin_device_remove_rewrite, ctypes.byref(rule._to_c()))

    def clear_rewrite(self) -> None:
        """Removes every rule."""
        self._call(lib.tavrin_device_clear_rewrite)

    def set_patch(self, patch: Patch) -> None:
        """Stages a patch. Patches are not remembered: after a reconnect or
        a box restart stage them again."""
        patch = _args.instance("patch", patch, Patch)
        self._call(lib.tavrin_device_set_patch, ctypes.byref(patch._to_c()))

    def apply_patch(self) -> None:
        """Applies the staged patches; needs the imperfect-clone opt-in."""
        self._call(lib.tavrin_device_apply_patch)

    def clear_patch(self) -> None:
        """Clears the staged patches (and watches the box closely for 5 s)."""
        self._call(lib.tavrin_device_clear_patch)

    # ---- raw reports and control transfers ----

    def raw(self, endpoint: int, direction: Direction, data: bytes = b"") -> None:
        """Puts data (at most 510 bytes) onto endpoint (0 to 255) of the
        clone, IN or OUT."""
        endpoint = _args.integer("endpoint", endpoint, U8)
        direction, data = _direction(direction), _args.data("data", data)
        buf = (ctypes.c_uint8 * len(data)).from_buffer_copy(data) if data else None
        self._call(lib.tavrin_device_raw, endpoint, direction, buf, len(data))

    def transfer(self, selector: int, setup: SetupPacket, out_data: bytes = b"",
                 timeout: Optional[float] = None) -> TransferResult:
        """Has the box run a control request and returns its status and
        reply data. selector is 0 to 255. Waits up to 1.5 s, or timeout
        seconds (up to about 49 days)."""
        selector = _args.integer("selector", selector, U8)
        setup = _args.instance("setup", setup, SetupPacket)
        out_data = _args.data("out_data", out_data)
        if timeout is not None:
            timeout = _args.seconds("timeout", timeout, LONGEST_TRANSFER_TIMEOUT)
        buf = (ctypes.c_uint8 * len(out_data)).from_buffer_copy(out_data) if out_data else None
        out = R.TavrinTransferResult()
        if timeout is None:
            self._call(lib.tavrin_device_transfer, selector, setup._to_c(), buf, len(out_data),
                       ctypes.byref(out))
        else:
            self._call(lib.tavrin_device_transfer_timeout, selector, setup._to_c(), buf,
                       len(out_data), int(timeout * 1000), ctypes.byref(out))
        return TransferResult._from_c(out)

    # ---- streams ----

    def logs(self) -> LogStream:
        """A new log stream on the session; it starts with the lines already queued."""
        return LogStream(self._open(lib.tavrin_device_logs))

    def catch_events(self, filters: Iterable[CatchFilter]) -> EventStream:
        """Subscribes to caught events matching any of the filters (one
        CatchFilter or several)."""
        array, count = filters_array(filters)
        return EventStream(self._open(lib.tavrin_device_catch_events, array, count))

    def input_events(self, filters: Optional[Iterable[CatchFilter]] = None) -> InputStream:
        """Subscribes to decoded input edges; filters must name input classes
        with direction BOTH (default: every input class)."""
        chosen = CatchFilter.all_input() if filters is None else filters
        array, count = filters_array(chosen)
        return InputStream(self._open(lib.tavrin_device_input_events, array, count))

    def session_notices(self) -> SessionNotices:
        """A stream of the session's state changes from now on."""
        return SessionNotices(self._open(lib.tavrin_device_session_notices))

    def clip(self) -> Clip:
        """A new handle on the session's clip."""
        return Clip(self._open(lib.tavrin_device_clip))

    # ---- settings and commands (none answered by the box, none recorded) ----

    def allow_imperfect_clones(self, allow: bool = True) -> None:
        """Opts in to imperfect clones, or withdraws the opt-in (which also
        forgets every rewrite rule and consuming clip packet trigger)."""
        self._call(lib.tavrin_device_allow_imperfect_clones, _args.flag("allow", allow))

    def set_movement_riding(self, enabled: bool, milliseconds: int = 0) -> None:
        """Off, or riding for milliseconds, 0 to 4294967295 (0 is sent as
        1 ms, above 65535 as 65535)."""
        self._call(lib.tavrin_device_set_movement_riding, int(_args.flag("enabled", enabled)),
                   _args.integer("milliseconds", milliseconds, U32))

    def set_emit_pace(self, mode: int, value: int = 0, extra: int = 0) -> None:
        """Mode 0 to 2; value (0 to 65535) is used with mode 2 only; extra
        0 to 65535, 0 for none."""
        self._call(lib.tavrin_device_set_emit_pace, _args.integer("mode", mode, U8),
                   _args.integer("value", value, U16), _args.integer("extra", extra, U16))

    def set_bearing(self, milliseconds: int, mode: int = 0) -> None:
        """Bearing duration in milliseconds, 0 (none) to 65535, and mode 0 or 1."""
        self._call(lib.tavrin_device_set_bearing,
                   _args.integer("milliseconds", milliseconds, U16),
                   _args.integer("mode", mode, U8))

    def set_render(self, mode: int, flag: bool = False) -> None:
        """Render mode 0 to 3 and its flag."""
        self._call(lib.tavrin_device_set_render, _args.integer("mode", mode, U8),
                   _args.flag("flag", flag))

    def set_spread(self, value: int) -> None:
        """The spread value, 0 to 65535."""
        self._call(lib.tavrin_device_set_spread, _args.integer("value", value, U16))

    def set_name(self, name: str) -> None:
        """Names the box: text of at most 32 bytes once encoded as UTF-8
        (32 ASCII characters; fewer for other characters), the most the box
        reports back in query_version().name. No NUL character."""
        self._call(lib.tavrin_device_set_name, _args.text("name", name, NAME_BYTES))

    def clear_name(self) -> None:
        """Clears the box's name."""
        self._call(lib.tavrin_device_clear_name)

    def led(self, target: int, mode: int, value: int = 0) -> None:
        """Target 0 to 2, mode 0 to 3, value 0 to 255."""
        self._call(lib.tavrin_device_led, _args.integer("target", target, U8),
                   _args.integer("mode", mode, U8), _args.integer("value", value, U8))

    def reboot(self, target: int) -> None:
        """Target 0 to 3."""
        self._call(lib.tavrin_device_reboot, _args.integer("target", target, U8))

    def reset(self) -> None:
        """Forgets everything the session holds for the box, ends every catch
        subscription, then sends the reset."""
        self._call(lib.tavrin_device_reset)

    def factory_reset(self) -> None:
        """As reset, with the box returning to its factory state."""
        self._call(lib.tavrin_device_factory_reset)

    def reconnect(self) -> None:
        """One reconnect attempt now, no retry."""
        self._call(lib.tavrin_device_reconnect)

    def reapply(self) -> None:
        """Sends everything the session holds again (not the clip configuration)."""
        self._call(lib.tavrin_device_reapply)

    # ---- firmware ----

    def stage_firmware(self, image: bytes, target: int = 0,
                       progress: Optional[Progress] = None, *,
                       give_up_when_gone: bool = False) -> None:
        """Stages image on chip target (0 or 1) and blocks until the box has
        staged it or a step failed. progress(sent, total) is called on this
        thread after each window the box acknowledged; an exception it
        raises is raised again once the staging has ended. A failed staging
        is left as it is on the box: cancel it with abort_update, which may
        be called from another thread while the staging runs. image is
        bytes (at most 4294967295 of them, and no more than the box's slot
        holds).

        A box pulled out during a step is otherwise reported only when the
        step's wait for its answer (up to 20 s) runs out. With
        give_up_when_gone the staging runs on a worker thread while this
        thread follows the session's notices, and the call raises
        DisconnectedError as soon as they say the box went away. The
        worker, still inside the library's step until that wait ends, is
        the error's `abandoned` thread: join() it before staging again on
        this session. Closing the device meanwhile is safe (the session is
        released once the step has ended). A KeyboardInterrupt during
        the wait leaves the staging running on the worker: cancel it with
        abort_update."""
        image = _args.data("image", image, 0xFFFF_FFFF)
        target = _args.integer("target", target, U8)
        if progress is not None and not callable(progress):
            raise _args.wrong_type("progress", "a callable taking (sent, total)", progress)
        give_up_when_gone = _args.flag("give_up_when_gone", give_up_when_gone)
        data = (ctypes.c_uint8 * len(image)).from_buffer_copy(image) if image else None

        def stage(on_window: Optional[Progress]) -> None:
            self._stage(target, data, len(image), on_window)

        if not give_up_when_gone:
            stage(progress)
            return
        with self.session_notices() as notices:
            stage_watching(stage, notices, progress, target)

    def _stage(self, target: int, data: Optional[ctypes.Array], size: int,
               progress: Optional[Progress]) -> None:
        """The library's staging on this thread; an exception progress
        raises is carried out of the C call and raised once it returns."""
        raised: list[BaseException] = []

        def on_window(_user: object, sent: int, total: int) -> None:
            if progress is not None and not raised:
                try:
                    progress(sent, total)
                except BaseException as e:  # carried out of the C call below
                    raised.append(e)

        callback = PROGRESS_FN(on_window) if progress is not None else PROGRESS_FN()
        try:
            self._call(lib.tavrin_device_stage_firmware, target, data, size, callback, None)
        finally:
            if raised:
                raise raised[0]

    def activate_firmware(self) -> None:
        """Switches the box to the staged firmware (waits up to 60 s)."""
        self._call(lib.tavrin_device_activate_firmware)

    def abort_update(self, target: int = 0) -> None:
        """Cancels the update open on chip target (0 or 1)."""
        self._call(lib.tavrin_device_abort_update, _args.integer("target", target, U8))
