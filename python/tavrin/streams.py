"""Streams of caught events, decoded input, log lines and session notices.

Each stream is an iterator (blocking) and an async iterator (for asyncio).
Both wait on the stream's descriptor, which the library keeps readable
while something is queued and once the stream has ended: the blocking
form in poll(), the async form through loop.add_reader, so no thread is
spent per stream and Ctrl-C interrupts a blocking wait. Iteration ends
when the stream has ended (the subscription or session is gone and
nothing is left); recv() then raises DisconnectedError, and recv(timeout)
raises TavrinTimeoutError (also a TimeoutError) when nothing came in time.

A stream object may be used from several threads, but each item goes to
one reader. close() wakes any thread or task waiting on it.
"""
from __future__ import annotations

import asyncio
import ctypes
import os
import select
import threading
import time
from typing import Any, AsyncIterator, Callable, Generic, Iterator, Optional, TypeVar

from . import _args
from . import _cstructs as R
from ._handle import Handle, Owner
from ._lib import lib
from .errors import DisconnectedError, Status, TavrinTimeoutError, TransportError, check
from .records import (
    CatchEvent,
    InputEvent,
    LogLine,
    SessionNotice,
    Usage,
    UsageClass,
    catch_event_from_c,
)

T = TypeVar("T")

# The longest timeout recv() takes, in seconds: the library waits in
# milliseconds, and poll() takes a C int of them.
LONGEST_WAIT = 0x7FFF_FFFF / 1000


class _Stream(Owner, Generic[T]):
    """What every stream kind shares; subclasses name their functions."""

    _what = "stream"
    _record: type
    _free: Callable[[int], None]
    _try_recv: Callable[..., bool]
    _recv: Callable[..., int]
    _recv_timeout: Callable[..., bool]
    _fd: Callable[[int], int]

    def __init__(self, ptr: int) -> None:
        self._handle = Handle(ptr, type(self)._free, self._what)
        # A pipe of our own that close() writes to, so that waiters wake.
        self._wake_r, self._wake_w = os.pipe()
        os.set_blocking(self._wake_r, False)
        self._closing = threading.Lock()

    def _convert(self, c: Any) -> T:
        raise NotImplementedError

    # ---- life ----

    def close(self) -> None:
        """Releases the stream (and wakes whoever waits on it). Idempotent."""
        with self._closing:
            if self._wake_w < 0:
                return
            self._handle.close()
            os.write(self._wake_w, b"x")
            os.close(self._wake_w)
            self._wake_w = -1

    def __del__(self) -> None:
        try:
            self.close()
            os.close(self._wake_r)
        except Exception:
            pass

    # ---- receiving ----

    def fileno(self) -> int:
        """The library's descriptor for poll/epoll: readable while something
        is queued and once the stream has ended. Never read or close it.
        -1 when the system had no descriptor to spare."""
        with self._handle.use() as p:
            return type(self)._fd(p)

    def try_recv(self) -> Optional[T]:
        """The next item if one is queued, else None. Never waits."""
        out = self._record()
        with self._handle.use() as p:
            got = type(self)._try_recv(p, ctypes.byref(out))
        return self._convert(out) if got else None

    def _readable_now(self) -> bool:
        with self._handle.use():
            poller = select.poll()
            poller.register(self.fileno(), select.POLLIN)
            return bool(poller.poll(0))

    def _end_or_item(self) -> tuple[bool, Optional[T]]:
        """After a try_recv came back empty: (True, None) when the stream
        has ended, (False, item) when an item turned up meanwhile, (False,
        None) to go on waiting. Log and notice streams have no connection
        flag, but their descriptor stays readable with nothing to take only
        once the session is gone: readable and empty twice in a row, with
        no wait between, is the end. (Another reader taking a new item in
        each of those two instants would be taken for the end; the library's
        own receive then waits for the next item.)"""
        for _ in range(2):
            if not self._readable_now():
                return False, None
            item = self.try_recv()
            if item is not None:
                return False, item
        return True, None

    def _finish(self) -> T:
        """The blocking receive of the library for a stream believed ended:
        it raises DisconnectedError with the library's own message at once
        (or returns an item that arrived meanwhile)."""
        out = self._record()
        with self._handle.use() as p:
            check(type(self)._recv(p, ctypes.byref(out)))
        return self._convert(out)

    def recv(self, timeout: Optional[float] = None) -> T:
        """The next item, waiting up to timeout seconds (None: no limit).
        Raises TavrinTimeoutError (a TimeoutError) when the time passes and
        DisconnectedError once the stream has ended."""
        if timeout is not None:
            timeout = _args.seconds("timeout", timeout, LONGEST_WAIT)
        deadline = None if timeout is None else time.monotonic() + timeout
        if self.fileno() < 0:
            return self._recv_without_descriptor(deadline, timeout)
        while True:
            item = self._next_or_end()
            if item is not None:
                return item
            remaining = None if deadline is None else deadline - time.monotonic()
            if remaining is not None and remaining <= 0:
                raise self._timed_out(timeout)
            self._wait(remaining)

    def _next_or_end(self) -> Optional[T]:
        """An item if one is there, None to wait for one; raises
        DisconnectedError once the stream has ended."""
        item = self.try_recv()
        if item is not None:
            return item
        ended, item = self._end_or_item()
        if item is not None:
            return item
        return self._finish() if ended else None

    def _wait(self, seconds: Optional[float]) -> None:
        """Sleeps until the stream's descriptor is readable, close() is
        called, or the time passes."""
        with self._handle.use():  # the descriptor stays open while we wait
            fd = self.fileno()
            poller = select.poll()
            poller.register(fd, select.POLLIN)
            poller.register(self._wake_r, select.POLLIN)
            ms = None if seconds is None else max(0, int(seconds * 1000 + 0.999))
            poller.poll(ms)

    def _recv_without_descriptor(self, deadline: Optional[float], timeout: Optional[float]) -> T:
        # No descriptor to wait on: the library's own receive waits instead.
        if deadline is None:
            return self._finish()
        out = self._record()
        ms = max(0, int((deadline - time.monotonic()) * 1000))
        with self._handle.use() as p:
            got = type(self)._recv_timeout(p, ms, ctypes.byref(out))
        if got:
            return self._convert(out)
        if time.monotonic() < deadline:  # false at once: the stream has ended
            return self._finish()
        raise self._timed_out(timeout)

    def _timed_out(self, timeout: Optional[float]) -> TavrinTimeoutError:
        return TavrinTimeoutError(Status.ERR_TIMEOUT,
                                  f"no item from the {self._what} within {timeout:g} s")

    def __iter__(self) -> Iterator[T]:
        while True:
            try:
                yield self.recv()
            except DisconnectedError:
                return

    # ---- asyncio ----

    async def recv_async(self) -> T:
        """The next item, awaiting the descriptor in the running loop.
        Raises DisconnectedError once the stream has ended."""
        loop = asyncio.get_running_loop()
        while True:
            item = self._next_or_end()
            if item is not None:
                return item
            await self._readable(loop)

    async def _readable(self, loop: asyncio.AbstractEventLoop) -> None:
        # Each wait registers descriptors of its own, so several tasks may
        # await one stream (or streams sharing a descriptor) in one loop.
        with self._handle.use():
            library_fd = self.fileno()
            if library_fd < 0:
                raise TransportError(Status.ERR_IO, f"the library had no descriptor for this "
                                                    f"{self._what} to wait on")
            fd, wake_fd = os.dup(library_fd), os.dup(self._wake_r)
            woke: asyncio.Future[None] = loop.create_future()

            def wake() -> None:
                if not woke.done():
                    woke.set_result(None)

            loop.add_reader(fd, wake)
            loop.add_reader(wake_fd, wake)
            try:
                await woke
            finally:
                loop.remove_reader(fd)
                loop.remove_reader(wake_fd)
                os.close(fd)
                os.close(wake_fd)

    def __aiter__(self) -> AsyncIterator[T]:
        return self

    async def __anext__(self) -> T:
        try:
            return await self.recv_async()
        except DisconnectedError:
            raise StopAsyncIteration from None
        except ValueError:  # closed while waiting
            raise StopAsyncIteration from None


class _Subscription(_Stream[T]):
    """Event and input streams: the subscription says when it has ended."""

    _is_connected: Callable[[int], bool]
    _dropped: Callable[[int], int]

    def _end_or_item(self) -> tuple[bool, Optional[T]]:
        # Once the subscription has ended nothing new arrives; the library's
        # receive hands out what is left, then reports the end, at once.
        return (not self.is_connected), None

    @property
    def is_connected(self) -> bool:
        """False once the subscription has ended (a box reset ends it)."""
        with self._handle.use() as p:
            return bool(type(self)._is_connected(p))

    @property
    def dropped(self) -> int:
        """Events dropped because the reader fell 256 behind."""
        with self._handle.use() as p:
            return type(self)._dropped(p)


class EventStream(_Subscription[CatchEvent]):
    """A catch subscription's events: MotionEvent, UsageEvent or
    TrafficEvent. Its queue holds 256; when the reader falls behind the
    oldest is dropped and counted. The stream keeps its session alive;
    closing the last clone ends the subscription."""

    _what = "event stream"
    _record = R.TavrinCatchEvent
    _free = lib.tavrin_event_stream_free
    _try_recv = lib.tavrin_event_stream_try_recv
    _recv = lib.tavrin_event_stream_recv
    _recv_timeout = lib.tavrin_event_stream_recv_timeout
    _fd = lib.tavrin_event_stream_fd
    _is_connected = lib.tavrin_event_stream_is_connected
    _dropped = lib.tavrin_event_stream_dropped

    def _convert(self, c: R.TavrinCatchEvent) -> CatchEvent:
        return catch_event_from_c(c)

    def clone(self) -> "EventStream":
        """Another reader of the same queue (each event goes to one of them)."""
        with self._handle.use() as p:
            return EventStream(lib.tavrin_event_stream_clone(p))


class InputStream(_Subscription[InputEvent]):
    """Decoded input edges: presses, releases and motion steps. One reader
    only. Closing it ends its subscription."""

    _what = "input stream"
    _record = R.TavrinInputEvent
    _free = lib.tavrin_input_stream_free
    _try_recv = lib.tavrin_input_stream_try_recv
    _recv = lib.tavrin_input_stream_recv
    _recv_timeout = lib.tavrin_input_stream_recv_timeout
    _fd = lib.tavrin_input_stream_fd
    _is_connected = lib.tavrin_input_stream_is_connected
    _dropped = lib.tavrin_input_stream_dropped

    def _convert(self, c: R.TavrinInputEvent) -> InputEvent:
        return InputEvent._from_c(c)

    def held(self, usage_class: UsageClass) -> tuple[Usage, ...]:
        """The usages of a class the stream holds down now."""
        out = (R.TavrinUsage * 256)()
        with self._handle.use() as p:
            n = lib.tavrin_input_stream_held(p, _args.member("usage_class", usage_class,
                                                             UsageClass), out, 256)
        return tuple(Usage._from_c(out[i]) for i in range(n))


class LogStream(_Stream[LogLine]):
    """A reader of the session's log lines. The session keeps its newest
    1024 lines in one queue every log stream shares (each line goes to one
    reader). A log stream does not keep the session alive: once the session
    ends it hands out what was queued, then ends."""

    _what = "log stream"
    _record = R.TavrinLogLine
    _free = lib.tavrin_log_stream_free
    _try_recv = lib.tavrin_log_stream_try_recv
    _recv = lib.tavrin_log_stream_recv
    _recv_timeout = lib.tavrin_log_stream_recv_timeout
    _fd = lib.tavrin_log_stream_fd

    def _convert(self, c: R.TavrinLogLine) -> LogLine:
        return LogLine._from_c(c)

    def clone(self) -> "LogStream":
        """Another reader of the same queue (competing for lines)."""
        with self._handle.use() as p:
            return LogStream(lib.tavrin_log_stream_clone(p))


class SessionNotices(_Stream[SessionNotice]):
    """The session's state changes: the box went away, came back, or
    restarted and was restored. Holds the newest 64 (older ones dropped and
    counted); does not keep the session alive."""

    _what = "session notice stream"
    _record = R.TavrinSessionNotice
    _free = lib.tavrin_session_stream_free
    _try_recv = lib.tavrin_session_stream_try_recv
    _recv = lib.tavrin_session_stream_recv
    _recv_timeout = lib.tavrin_session_stream_recv_timeout
    _fd = lib.tavrin_session_stream_fd

    def _convert(self, c: R.TavrinSessionNotice) -> SessionNotice:
        return SessionNotice._from_c(c)

    @property
    def dropped(self) -> int:
        """Notices dropped because the stream held 64 already."""
        with self._handle.use() as p:
            return lib.tavrin_session_stream_dropped(p)
