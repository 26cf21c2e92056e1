"""What the package's tests share: the paths CTest hands them and a
tavrin-sim serving a box on a pty.

CTest sets TAVRIN_LIBRARY (the built library, read by the package itself),
TAVRIN_SIM (the simulator), TAVRINCTL (the C command-line tool),
TAVRIN_INCLUDE_DIR (where tavrin.h is) and TAVRIN_CC (a C compiler). A test
that needs one of them and finds it unset is skipped, so the tests also run
against an installed library and package.
"""
from __future__ import annotations

import os
import re
import select
import signal
import subprocess
import tempfile
import time
import unittest


def required_env(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest(f"{name} is not set")
    return value


class SimBox:
    """tavrin-sim on a pty, started with the given options and stopped on
    exit; `port` is the path to open. With frame_log the simulator lists
    every frame it receives, read back by received_frames()."""

    def __init__(self, *options: str, frame_log: bool = False) -> None:
        self._log = tempfile.TemporaryFile() if frame_log else None
        self.process = subprocess.Popen(
            [required_env("TAVRIN_SIM"), *options, *(["--serial-log"] if frame_log else [])],
            stdout=subprocess.PIPE, stderr=self._log if frame_log else subprocess.DEVNULL)
        self.port = self._first_line(timeout=5.0)

    def received_frames(self) -> list[str]:
        """The frames the box has received so far, one "rx type=T ..." line
        each. The simulator lists a frame before it answers it, so once a
        query has returned its frame is here."""
        assert self._log is not None, "started without frame_log"
        self._log.seek(0)
        return [line for line in self._log.read().decode().splitlines()
                if line.startswith("rx ")]

    def wait_for_frame(self, pattern: str, timeout: float = 10.0) -> None:
        """Waits until the box has received a frame whose line matches the
        regular expression pattern; AssertionError when none came in time.
        (The log is a file, for received_frames() to read back at once,
        so this looks at it every few milliseconds.)"""
        wanted = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while not any(wanted.search(line) for line in self.received_frames()):
            if time.monotonic() > deadline:
                raise AssertionError(f"the box received no frame matching {pattern!r}")
            time.sleep(0.005)

    def _first_line(self, timeout: float) -> str:
        assert self.process.stdout is not None
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        line = self.process.stdout.readline().decode().strip() if ready else ""
        if not line:
            self.stop()
            raise RuntimeError("tavrin-sim printed no port")
        return line

    def pause(self) -> None:
        """Stops the simulator's process: the box answers nothing until
        resume(). Returns once every thread of it has stopped."""
        self.process.send_signal(signal.SIGSTOP)
        os.waitpid(self.process.pid, os.WUNTRACED)

    def resume(self) -> None:
        self.process.send_signal(signal.SIGCONT)

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process.stdout is not None:
            self.process.stdout.close()
        if self._log is not None:
            self._log.close()

    def __enter__(self) -> "SimBox":
        return self

    def __exit__(self, *exc: object) -> None:
        self.stop()
