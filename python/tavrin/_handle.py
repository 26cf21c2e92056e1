"""Ownership of one library handle across Python threads.

The library frees a handle on its _free call, and a call still running on
that handle in another thread would then touch freed memory. A Handle
counts the calls inside it: close() marks it closed, and whichever of
close() and the last running call comes second frees it. Calls after
close() raise HandleClosedError (a ValueError).
"""
from __future__ import annotations

import threading
from contextlib import contextmanager
from typing import Callable, Iterator, Optional, TypeVar

from .errors import HandleClosedError, InternalError, Status


class Handle:
    """May be used and closed from any thread."""

    def __init__(self, ptr: int, free: Callable[[int], None], what: str) -> None:
        if not ptr:  # a constructor or clone of the library gave nothing back
            raise InternalError(Status.ERR_INTERNAL, f"the library made no {what} handle")
        self._ptr: Optional[int] = ptr
        self._free = free
        self._what = what
        self._lock = threading.Lock()
        self._users = 0
        self._closed = False

    @property
    def closed(self) -> bool:
        return self._closed

    @contextmanager
    def use(self) -> Iterator[int]:
        with self._lock:
            if self._closed:
                raise HandleClosedError(self._what)
            self._users += 1
            ptr = self._ptr
        try:
            yield ptr
        finally:
            self._release()

    def _release(self) -> None:
        with self._lock:
            self._users -= 1
            ptr = self._take_if_done()
        if ptr:
            self._free(ptr)

    def _take_if_done(self) -> Optional[int]:
        if self._closed and self._users == 0 and self._ptr:
            ptr, self._ptr = self._ptr, None
            return ptr
        return None

    def close(self) -> None:
        with self._lock:
            self._closed = True
            ptr = self._take_if_done()
        if ptr:
            self._free(ptr)


O = TypeVar("O", bound="Owner")


class Owner:
    """An object that owns one Handle in `_handle`: closing releases it, at
    the latest when the object is collected, and the object is its own
    context manager."""

    _handle: Handle

    def close(self) -> None:
        """Releases the handle. Idempotent."""
        self._handle.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    def __enter__(self: O) -> O:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        return self._handle.closed
