"""Firmware staging through the package: progress reported per window, a
callback's exception carried out of the library, and the box's refusals."""
from __future__ import annotations

import os
import threading
import time
import unittest

import tavrin

from .support import SimBox

IMAGE = os.urandom(20000)  # 40 chunks: three windows of 16


# Both ways of waiting: on the library's call, and on a worker while this
# thread follows the session's notices.
MODES = ({"give_up_when_gone": False}, {"give_up_when_gone": True})


class Staging(unittest.TestCase):
    def open(self, *options: str) -> tavrin.Device:
        sim = SimBox(*options)
        self.addCleanup(sim.stop)
        device = tavrin.open(sim.port)
        self.addCleanup(device.close)
        return device

    def test_progress_rises_to_the_image_length(self) -> None:
        device = self.open()
        for mode in MODES:
            with self.subTest(**mode):
                calls: list[tuple[int, int, str]] = []
                device.stage_firmware(IMAGE, 0, lambda sent, total: calls.append(
                    (sent, total, threading.current_thread().name)), **mode)
                self.assertEqual(len(calls), 3)
                self.assertEqual([c[1] for c in calls], [len(IMAGE)] * 3)
                sent = [c[0] for c in calls]
                self.assertEqual(sent, sorted(sent))
                self.assertEqual(sent[-1], len(IMAGE))
                # On the caller's thread.
                self.assertEqual({c[2] for c in calls}, {threading.current_thread().name})
                device.stage_firmware(IMAGE, 1, **mode)  # no progress callback at all

    def test_an_exception_in_the_callback_is_raised_once_staging_ends(self) -> None:
        device = self.open()
        for mode in MODES:
            with self.subTest(**mode):
                calls = []

                def progress(sent: int, total: int) -> None:
                    calls.append(sent)
                    raise KeyError("from the callback")

                with self.assertRaisesRegex(KeyError, "from the callback"):
                    device.stage_firmware(IMAGE, 0, progress, **mode)
                self.assertEqual(len(calls), 1)  # not called again once it raised
                # The staging itself went through: the box holds no open update.
                device.stage_firmware(IMAGE, 0, **mode)

    def test_a_damaged_image_is_refused_by_the_box(self) -> None:
        device = self.open("--fw-corrupt-byte", "5")
        for mode in MODES:
            with self.subTest(**mode):
                with self.assertRaises(tavrin.UpdateFailedError) as caught:
                    device.stage_firmware(IMAGE, **mode)
                self.assertEqual(caught.exception.name, "TAVRIN_ERR_UPDATE_FAILED")
                self.assertTrue(caught.exception.message)
                device.abort_update(0)

    def test_give_up_when_gone_is_a_flag(self) -> None:
        device = self.open()
        with self.assertRaises(tavrin.ArgumentTypeError):
            device.stage_firmware(IMAGE, give_up_when_gone="yes")


# A box that loses the image's last chunk (40 chunks, 0 to 39) never
# acknowledges the last window: the library waits for that answer for 20 s.
LOSES_LAST_CHUNK = ("--fw-lose-chunk", "39")
LAST_CHUNK_FRAME = r"^rx type=23 [^:]*: 01 [0-9a-f]{2} 27 00 "  # chunk, chip, index 39
# Well under that 20 s answer wait, and generous for a busy machine.
PROMPTLY = 8.0


def unplug_when_waiting(sim: SimBox) -> list[float]:
    """Ends the simulator once it has received the last chunk, while the
    library waits for the answer that will not come; the list receives
    the moment it began to end."""
    ended: list[float] = []

    def unplug() -> None:
        sim.wait_for_frame(LAST_CHUNK_FRAME)
        ended.append(time.monotonic())
        sim.stop()

    threading.Thread(target=unplug, daemon=True).start()
    return ended


class BoxGoneDuringStaging(unittest.TestCase):
    def test_giving_up_raises_at_once_and_hands_over_the_step(self) -> None:
        sim = SimBox(*LOSES_LAST_CHUNK, frame_log=True)
        self.addCleanup(sim.stop)
        device = tavrin.open(sim.port)
        ended = unplug_when_waiting(sim)
        with self.assertRaises(tavrin.DisconnectedError) as caught:
            device.stage_firmware(IMAGE, 1, give_up_when_gone=True)
        self.assertLess(time.monotonic() - ended[0], PROMPTLY)
        error = caught.exception
        self.assertEqual(error.name, "TAVRIN_ERR_DISCONNECTED")
        self.assertIn("went away while chip 1 was being staged", error.message)
        self.assertIsInstance(error.abandoned, threading.Thread)
        self.assertTrue(error.abandoned.is_alive())  # still in the step's answer wait
        # Closing the handle meanwhile is safe: the session is released
        # once the step has returned.
        device.close()
        with self.assertRaises(tavrin.HandleClosedError):
            device.query_version()


if __name__ == "__main__":
    unittest.main()
