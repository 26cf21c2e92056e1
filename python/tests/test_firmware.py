"""Firmware staging through the package: progress reported per window, a
callback's exception carried out of the library, and the box's refusals."""
from __future__ import annotations

import os
import threading
import unittest

import tavrin

from .support import SimBox

IMAGE = os.urandom(20000)  # 40 chunks: three windows of 16


class Staging(unittest.TestCase):
    def open(self, *options: str) -> tavrin.Device:
        sim = SimBox(*options)
        self.addCleanup(sim.stop)
        device = tavrin.open(sim.port)
        self.addCleanup(device.close)
        return device

    def test_progress_rises_to_the_image_length(self) -> None:
        device = self.open()
        calls: list[tuple[int, int, str]] = []
        device.stage_firmware(IMAGE, 0, lambda sent, total: calls.append(
            (sent, total, threading.current_thread().name)))
        self.assertEqual(len(calls), 3)
        self.assertEqual([c[1] for c in calls], [len(IMAGE)] * 3)
        sent = [c[0] for c in calls]
        self.assertEqual(sent, sorted(sent))
        self.assertEqual(sent[-1], len(IMAGE))
        # On the staging thread, which is the caller's.
        self.assertEqual({c[2] for c in calls}, {threading.current_thread().name})
        device.stage_firmware(IMAGE, 1)  # no progress callback at all

    def test_an_exception_in_the_callback_is_raised_once_staging_ends(self) -> None:
        device = self.open()

        def progress(sent: int, total: int) -> None:
            raise KeyError("from the callback")

        with self.assertRaisesRegex(KeyError, "from the callback"):
            device.stage_firmware(IMAGE, 0, progress)
        # The staging itself went through: the box holds no open update.
        device.stage_firmware(IMAGE, 0)

    def test_a_damaged_image_is_refused_by_the_box(self) -> None:
        device = self.open("--fw-corrupt-byte", "5")
        with self.assertRaises(tavrin.UpdateFailedError) as caught:
            device.stage_firmware(IMAGE)
        self.assertEqual(caught.exception.name, "TAVRIN_ERR_UPDATE_FAILED")
        self.assertTrue(caught.exception.message)
        device.abort_update(0)


if __name__ == "__main__":
    unittest.main()
