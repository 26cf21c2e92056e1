"""Staging a firmware image while watching for the box to go away.

The library's staging waits up to 20 s for each answer of the box, and it
goes on waiting when the box has been pulled out. The session notices the
loss at once, though. stage_watching() runs the staging on a worker thread
and waits on the calling thread for three things at once: the staging's
end, a window the box acknowledged (handed to the progress callback here,
so the callback still runs on the caller's thread), and the session's
notices. A notice that the box went away ends the wait at once with a
DisconnectedError whose `abandoned` is the worker, still inside the
library's step until its answer wait runs out.

The worker and the caller share one pipe, each closing only its own end:
the worker writes a byte for each window and once at its end, and a
worker that outlives the caller's wait finds the pipe broken and carries
on alone.
"""
from __future__ import annotations

import collections
import os
import select
import threading
from typing import Callable, Optional

from .errors import DisconnectedError, Status
from .records import SessionEvent
from .streams import SessionNotices

Progress = Callable[[int, int], None]
# The staging itself: called on the worker with the function to call after
# each acknowledged window; returns once the staging has ended, raising its
# failure.
Stage = Callable[[Progress], None]


class _Worker:
    """The staging on its own thread. Its fields are written by the worker
    and read by the one caller waiting for it; `windows` is a deque, whose
    append and popleft may run on two threads at once."""

    def __init__(self, stage: Stage) -> None:
        self.windows: collections.deque[tuple[int, int]] = collections.deque()
        self.ended = False
        self.failure: Optional[BaseException] = None
        self.wake_r, self._wake_w = os.pipe()
        os.set_blocking(self.wake_r, False)
        os.set_blocking(self._wake_w, False)
        self._stage = stage
        self.thread = threading.Thread(target=self._run, name="tavrin-staging", daemon=True)

    def start(self) -> None:
        try:
            self.thread.start()
        except BaseException:
            os.close(self._wake_w)
            raise

    def _run(self) -> None:
        try:
            self._stage(self._on_window)
        except BaseException as e:  # handed to the caller, who raises it
            self.failure = e
        finally:
            self.ended = True
            self._poke()
            os.close(self._wake_w)

    def _on_window(self, sent: int, total: int) -> None:
        self.windows.append((sent, total))
        self._poke()

    def _poke(self) -> None:
        try:
            os.write(self._wake_w, b"!")
        except BlockingIOError:
            pass  # the pipe is full of wake-ups already
        except BrokenPipeError:
            pass  # the caller stopped waiting: the staging ends unwatched


class _LossWatch:
    """Whether the session's notices say the box is gone: the last of
    "went away" and "came back" seen so far."""

    def __init__(self, notices: SessionNotices) -> None:
        self.notices = notices
        self.gone = False

    def read(self) -> bool:
        """Takes the queued notices; False when there was none to take,
        which for a readable descriptor means the stream has ended."""
        took = False
        while (notice := self.notices.try_recv()) is not None:
            took = True
            if notice.event == SessionEvent.DISCONNECTED:
                self.gone = True
            elif notice.event == SessionEvent.RECONNECTED:
                self.gone = False
        return took


def _drain(fd: int) -> None:
    try:
        while os.read(fd, 4096):
            pass
    except BlockingIOError:
        pass


def stage_watching(stage: Stage, notices: SessionNotices, progress: Optional[Progress],
                   target: int) -> None:
    """Runs stage on a worker and waits for its end, calling progress for
    each window on this thread; raises DisconnectedError (abandoned: the
    worker) as soon as notices say the box went away. An exception
    progress raises is raised again once the staging has ended, except
    KeyboardInterrupt and SystemExit: those, like a KeyboardInterrupt
    during the wait, leave at once while the staging goes on. Without a
    descriptor for the notices (the system had none to spare) this only
    waits for the staging."""
    notice_fd = notices.fileno()
    watch = _LossWatch(notices)
    raised: Optional[Exception] = None
    worker = _Worker(stage)
    poller = select.poll()
    poller.register(worker.wake_r, select.POLLIN)
    if notice_fd >= 0:
        poller.register(notice_fd, select.POLLIN)
    try:
        worker.start()
        while True:
            ended = worker.ended  # read first: every window came before it
            while worker.windows:
                sent, total = worker.windows.popleft()
                if progress is not None and raised is None:
                    try:
                        progress(sent, total)
                    except Exception as e:  # raised once the staging has ended
                        raised = e
            if ended:
                break
            if watch.gone:
                raise _gone(target, worker.thread)
            for fd, _ in poller.poll():
                if fd == worker.wake_r:
                    _drain(fd)
                elif not watch.read():
                    poller.unregister(fd)  # the notices ended: the session is going
    finally:
        os.close(worker.wake_r)
    if worker.failure is not None:
        raise worker.failure
    if raised is not None:
        raise raised


def _gone(target: int, abandoned: threading.Thread) -> DisconnectedError:
    error = DisconnectedError(
        Status.ERR_DISCONNECTED,
        f"the box went away while chip {target} was being staged; the step still waiting "
        "for its answer ends on its own")
    error.abandoned = abandoned
    return error
