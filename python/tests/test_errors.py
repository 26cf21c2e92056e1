"""Failing calls raise the exception class of their status, carrying the
status, its name and the library's message for that failure."""
from __future__ import annotations

import os
import unittest

import tavrin
from tavrin import (
    Axis,
    CatchClass,
    CatchFilter,
    ClipBuilder,
    ClipFrame,
    Direction,
    RewriteAction,
    RewriteClass,
    RewriteRule,
    SetupPacket,
    Transform,
    Usage,
    UsageClass,
)

from .support import SimBox


def nine_edges() -> ClipBuilder:
    frame = ClipFrame()
    for key in range(9):
        frame.press(Usage.key(key))
    return ClipBuilder().frame(frame)


class FailingCalls(unittest.TestCase):
    def setUp(self) -> None:
        self.sim = SimBox()
        self.addCleanup(self.sim.stop)
        self.device = tavrin.open(self.sim.port)
        self.addCleanup(self.device.close)

    def assert_raises(self, call, cls: type, status: str, fragment: str) -> tavrin.TavrinError:
        with self.assertRaises(cls) as caught:
            call()
        error = caught.exception
        self.assertIs(type(error), cls)
        self.assertEqual(error.status, cls.status)
        self.assertEqual(error.name, status)
        self.assertEqual(int(tavrin.Status[status[len("TAVRIN_"):]]), error.status)
        self.assertIn(fragment, error.message)
        self.assertEqual(str(error), f"{error.message} ({status})")
        return error

    def test_refusals_and_failures_of_the_library(self) -> None:
        d = self.device
        clip = d.clip()
        self.addCleanup(clip.close)
        drop_rule = RewriteRule(RewriteClass.HID_IN, 1, Direction.IN, RewriteAction.DROP)
        cases = [
            ("a missing port", lambda: tavrin.open("/dev/no-such-box"),
             tavrin.TransportError, "TAVRIN_ERR_IO", "does not exist"),
            ("an id no box has", lambda: tavrin.open(id="no-such-box"),
             tavrin.NotFoundError, "TAVRIN_ERR_NOT_FOUND", "no tavrin device found"),
            ("a raw report over 510 bytes", lambda: d.raw(1, Direction.IN, b"x" * 600),
             tavrin.PayloadTooLongError, "TAVRIN_ERR_PAYLOAD_TOO_LONG", "max 512 bytes"),
            ("a key id above 255 reported by a box, sent back",
             lambda: d.press(tavrin.records._trusted(Usage, UsageClass.KEY, 300)),
             tavrin.InvalidArgumentError, "TAVRIN_ERR_INVALID_ARGUMENT", "invalid input value"),
            ("no filter", lambda: d.catch_events([]),
             tavrin.InvalidArgumentError, "TAVRIN_ERR_INVALID_ARGUMENT", "empty filter list"),
            ("33 catch entries",
             lambda: d.catch_events([CatchFilter.traffic(CatchClass.HID_IN, i) for i in range(33)]),
             tavrin.CatchTableFullError, "TAVRIN_ERR_CATCH_TABLE_FULL", "the box holds 32"),
            ("a capture on buttons",
             lambda: d.catch_events([CatchFilter.watch_class(UsageClass.BUTTON).with_capture(4)]),
             tavrin.CaptureOnDecodedError, "TAVRIN_ERR_CAPTURE_ON_DECODED", "arrives decoded"),
            ("traffic as input",
             lambda: d.input_events([CatchFilter.traffic_class(CatchClass.HID_IN)]),
             tavrin.TrafficNotInputError, "TAVRIN_ERR_TRAFFIC_NOT_INPUT", "use catch_events"),
            ("everything as input", lambda: d.input_events([CatchFilter.everything()]),
             tavrin.EverythingAsInputError, "TAVRIN_ERR_EVERYTHING_AS_INPUT", "all_input"),
            ("presses only as input",
             lambda: d.input_events([CatchFilter.watch_class(UsageClass.BUTTON).on_press()]),
             tavrin.InputEdgesError, "TAVRIN_ERR_INPUT_EDGES", "both edges"),
            ("scale 300", lambda: d.scale(Axis.X, 300),
             tavrin.LockScaleRangeError, "TAVRIN_ERR_LOCK_SCALE_RANGE", "outside -255 to 255"),
            ("a reversed button", lambda: d.scale(Usage.button(1), -50),
             tavrin.LockScaleReverseError, "TAVRIN_ERR_LOCK_SCALE_REVERSE", "reverses"),
            ("a rule without the opt-in", lambda: d.set_rewrite(drop_rule),
             tavrin.ImperfectCloneOffError, "TAVRIN_ERR_IMPERFECT_CLONE_OFF", "opt-in"),
            ("match and mask of two lengths",
             lambda: d.remove_rewrite(RewriteRule(RewriteClass.HID_IN, 1, Direction.IN,
                                                  RewriteAction.DROP, b"ab", b"a")),
             tavrin.RewriteMaskLengthError, "TAVRIN_ERR_REWRITE_MASK_LENGTH",
             "(match 2, mask 1)"),
            ("an axis remapped onto a key",
             lambda: d.transform(Transform.remap(Axis.X, Usage.key(1))),
             tavrin.TransformTargetError, "TAVRIN_ERR_TRANSFORM_TARGET", "cannot address"),
            ("a raw report in both directions", lambda: d.raw(1, Direction.BOTH, b"x"),
             tavrin.RawDirectionError, "TAVRIN_ERR_RAW_DIRECTION", "one endpoint flow"),
            ("nine edges in a clip frame", lambda: clip.append(nine_edges()),
             tavrin.ClipFrameLimitError, "TAVRIN_ERR_CLIP_FRAME_LIMIT", "9 edges"),
            ("a 600-byte clip report",
             lambda: clip.append(ClipBuilder().raw(1, Direction.IN, b"x" * 600)),
             tavrin.ClipFrameTooLargeError, "TAVRIN_ERR_CLIP_FRAME_TOO_LARGE", "606 bytes"),
            ("an OUT transfer without its data",
             lambda: clip.append(ClipBuilder().transfer(0, SetupPacket(0x00, 9, length=4))),
             tavrin.ClipTransferLengthError, "TAVRIN_ERR_CLIP_TRANSFER_LENGTH",
             "needs 4 data bytes"),
        ]
        for what, call, cls, status, fragment in cases:
            with self.subTest(what):
                self.assert_raises(call, cls, status, fragment)

    def test_a_box_that_stops_answering_times_out(self) -> None:
        self.sim.pause()
        error = self.assert_raises(self.device.query_health, tavrin.TavrinTimeoutError,
                                   "TAVRIN_ERR_TIMEOUT", "")
        self.assertIsInstance(error, TimeoutError)
        self.assertTrue(error.message)
        self.sim.resume()
        self.assertEqual(self.device.query_version().proto, 9)  # the session goes on

    def test_a_log_stream_reports_its_session_gone(self) -> None:
        logs = self.device.logs()
        self.addCleanup(logs.close)
        self.device.close()
        error = self.assert_raises(logs.recv, tavrin.DisconnectedError,
                                   "TAVRIN_ERR_DISCONNECTED", "")
        self.assertTrue(error.message)

    def test_a_closed_handle_is_refused_before_the_library(self) -> None:
        self.device.close()
        with self.assertRaises(tavrin.HandleClosedError) as caught:
            self.device.query_version()
        self.assertIsInstance(caught.exception, ValueError)
        self.assertEqual(caught.exception.message, "the device is closed")


class OpeningOtherBoxes(unittest.TestCase):
    def test_a_box_of_another_protocol_names_its_version(self) -> None:
        with SimBox("--proto", "7") as sim:
            with self.assertRaises(tavrin.ProtocolVersionError) as caught:
                tavrin.open(sim.port)
        self.assertEqual(caught.exception.box_version, 7)
        self.assertEqual(caught.exception.name, "TAVRIN_ERR_PROTOCOL_VERSION")
        self.assertTrue(caught.exception.message)

    def test_a_port_where_nothing_answers_gives_no_valid_reply(self) -> None:
        master, slave = os.openpty()
        try:
            with self.assertRaises(tavrin.NoValidReplyError) as caught:
                tavrin.open(os.ttyname(slave))
        finally:
            os.close(slave)
            os.close(master)
        self.assertEqual(caught.exception.status, 3)
        self.assertTrue(caught.exception.message)


class StatusTable(unittest.TestCase):
    def test_every_status_has_its_class_and_the_library_s_name(self) -> None:
        for status in tavrin.Status:
            with self.subTest(status=status.name):
                self.assertEqual(tavrin.status_name(status), f"TAVRIN_{status.name}")
                if status != tavrin.Status.OK:
                    self.assertEqual(tavrin.STATUS_ERRORS[status].status, status)
        self.assertEqual(len(set(tavrin.STATUS_ERRORS.values())), len(tavrin.STATUS_ERRORS))

    def test_a_status_the_package_does_not_know_raises_the_base_class(self) -> None:
        error = tavrin.errors.error_for(99, "something new")
        self.assertIs(type(error), tavrin.TavrinError)
        self.assertEqual((error.status, error.name), (99, "TAVRIN_ERR_UNKNOWN"))


if __name__ == "__main__":
    unittest.main()
