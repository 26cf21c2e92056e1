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
import select
import signal
import subprocess
import unittest


def required_env(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest(f"{name} is not set")
    return value


class SimBox:
    """tavrin-sim on a pty, started with the given options and stopped on
    exit; `port` is the path to open."""

    def __init__(self, *options: str) -> None:
        self.process = subprocess.Popen([required_env("TAVRIN_SIM"), *options],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.port = self._first_line(timeout=5.0)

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

    def __enter__(self) -> "SimBox":
        return self

    def __exit__(self, *exc: object) -> None:
        self.stop()
