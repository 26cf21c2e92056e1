"""The hotplug monitor as an iterator and an async iterator, with boxes
that tavrin-sim-usb plugs in and pulls out on an emulated USB bus.

The test process must live in the simulator's umockdev testbed: run
outside one, each test runs this module again as the simulator's command
(under umockdev-wrapper), feeding it plug and unplug lines through a FIFO,
and passes when that run passes."""
from __future__ import annotations

import asyncio
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import tavrin
from tavrin import BoxChangeKind, Monitor

from .support import required_env

INSIDE = "TAVRIN_MONITOR_FIFO"


def sim_usb() -> str:
    path = os.path.join(os.path.dirname(required_env("TAVRIN_SIM")), "tavrin-sim-usb")
    if not os.access(path, os.X_OK) or shutil.which("umockdev-wrapper") is None:
        raise unittest.SkipTest("needs tavrin-sim-usb and umockdev-wrapper")
    return path


class MonitorUnderSimulator(unittest.TestCase):
    """Runs each test of InTestbed inside the simulator's testbed."""

    def run_inside(self, name: str) -> None:
        simulator = sim_usb()
        with tempfile.TemporaryDirectory() as tmp:
            fifo = os.path.join(tmp, "commands")
            os.mkfifo(fifo)
            env = dict(os.environ, **{INSIDE: fifo})
            run = subprocess.run(
                ["umockdev-wrapper", simulator, "--commands", fifo, "--", sys.executable, "-m",
                 "unittest", "-v", f"tests.test_monitor.InTestbed.{name}"],
                env=env, capture_output=True, text=True, timeout=50)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("OK", run.stderr)
        self.assertNotIn("skipped", run.stderr, "the test did not run inside the testbed")

    def test_iterating(self) -> None:
        self.run_inside("test_iterating_reports_the_box_present_then_arrivals_and_departures")

    def test_async(self) -> None:
        self.run_inside("test_async_iteration_waits_on_the_descriptor")

    def test_close(self) -> None:
        self.run_inside("test_close_ends_a_blocked_iteration")


@unittest.skipUnless(os.environ.get(INSIDE), "runs inside tavrin-sim-usb's testbed")
class InTestbed(unittest.TestCase):
    def command(self, line: str) -> None:
        with open(os.environ[INSIDE], "w") as fifo:
            fifo.write(line + "\n")

    def test_iterating_reports_the_box_present_then_arrivals_and_departures(self) -> None:
        with Monitor(enumerate=True) as monitor:
            changes = iter(monitor)
            first = next(changes)
            self.assertEqual(first.kind, BoxChangeKind.ARRIVED)
            self.assertEqual(first.port, tavrin.find_ports()[0])
            self.assertEqual(first.port.serial, "SIM0001")
            self.assertEqual(first.usb_path, "1-1")
            self.assertEqual(first.manufacturer, "WCH.CN")

            self.command("plug SIM0002")
            arrived = next(changes)
            self.assertEqual((arrived.kind, arrived.port.path, arrived.port.serial),
                             (BoxChangeKind.ARRIVED, "/dev/ttyACM1", "SIM0002"))
            self.assertIn(arrived.port, tavrin.find_ports())
            self.command("replug SIM0001")
            self.assertEqual([(c.kind, c.port.path) for c in (next(changes), next(changes))],
                             [(BoxChangeKind.LEFT, "/dev/ttyACM0"),
                              (BoxChangeKind.ARRIVED, "/dev/ttyACM2")])
            self.assertIsNone(monitor.try_recv())

    def test_async_iteration_waits_on_the_descriptor(self) -> None:
        async def follow() -> list[tuple[BoxChangeKind, str]]:
            seen = []
            with Monitor(serial="sim0003") as monitor:
                self.command("plug SIM0004")
                self.command("plug SIM0003")
                self.command("unplug SIM0003")
                async for change in monitor:
                    seen.append((change.kind, change.port.serial))
                    if change.kind == BoxChangeKind.LEFT:
                        break
            return seen

        self.assertEqual(asyncio.run(asyncio.wait_for(follow(), 20)),
                         [(BoxChangeKind.ARRIVED, "SIM0003"), (BoxChangeKind.LEFT, "SIM0003")])

    def test_close_ends_a_blocked_iteration(self) -> None:
        monitor = Monitor()
        seen = []
        waiter = threading.Thread(target=lambda: seen.extend(monitor))
        waiter.start()
        time.sleep(0.1)
        monitor.close()
        waiter.join(5)
        self.assertFalse(waiter.is_alive())
        self.assertEqual(seen, [])


if __name__ == "__main__":
    unittest.main()
