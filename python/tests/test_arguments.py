"""Arguments are checked before anything reaches the box: a value outside
what the C argument holds, or of the wrong type, raises an error naming the
argument, and the simulator receives no frame for the call."""
from __future__ import annotations

import re
import unittest

import tavrin
from tavrin import (
    Axis,
    CatchClass,
    CatchFilter,
    ClipBuilder,
    ClipFrame,
    Direction,
    SetupPacket,
    Transform,
    Usage,
)

from .support import SimBox

# Each case: what is tried, the call (given the device), the argument the
# error names, and a fragment of its message.
OUT_OF_RANGE = [
    ("dx past int16", lambda d: d.move_rel(40000, 0), "dx", "-32768 to 32767, got 40000"),
    ("dy below int16, now", lambda d: d.move_rel(0, -32769, now=True), "dy",
     "-32768 to 32767, got -32769"),
    ("wheel past int16", lambda d: d.wheel(70000), "delta", "got 70000"),
    ("pan below int16", lambda d: d.pan(-40000), "delta", "got -40000"),
    ("scale past int16", lambda d: d.scale(Axis.X, 40000), "scale", "got 40000"),
    ("spread past uint16", lambda d: d.set_spread(65536), "value", "0 to 65535, got 65536"),
    ("bearing past uint16", lambda d: d.set_bearing(70000), "milliseconds", "got 70000"),
    ("riding past uint32", lambda d: d.set_movement_riding(True, 2**32), "milliseconds",
     "0 to 4294967295"),
    ("pacing mode past uint8", lambda d: d.set_emit_pace(256), "mode", "0 to 255, got 256"),
    ("LED value past uint8", lambda d: d.led(0, 0, 256), "value", "got 256"),
    ("negative reboot target", lambda d: d.reboot(-1), "target", "got -1"),
    ("endpoint past uint8", lambda d: d.raw(256, Direction.IN, b"x"), "endpoint", "got 256"),
    ("rule index past uint8", lambda d: d.query_rewrite_entry(256), "index", "got 256"),
    ("firmware target past uint8", lambda d: d.stage_firmware(b"x", 256), "target", "got 256"),
    ("injection action 5", lambda d: d.inject(Usage.key(1), 5), "action",
     "FORCE_RELEASE (2); got 5"),
    ("direction 9", lambda d: d.lock(Axis.X, 9), "direction", "got 9"),
    ("allow 2", lambda d: d.allow_imperfect_clones(2), "allow", "got 2"),
    ("a direction no Direction names", lambda d: d.lock(Axis.X, "sideways"), "direction",
     "BOTH (0), POSITIVE (1), NEGATIVE (2), WITH (3), AGAINST (4); got 'sideways'"),
    ("a 33-byte name", lambda d: d.set_name("x" * 33), "name", "at most 32 bytes"),
    ("a name of 17 two-byte characters", lambda d: d.set_name("é" * 17), "name",
     "at most 32 bytes of UTF-8, got 34"),
    ("a NUL in the name", lambda d: d.set_name("a\0b"), "name", "NUL"),
    ("a name that is no UTF-8", lambda d: d.set_name("\udcff"), "name", "not valid UTF-8"),
    ("key 256", lambda d: d.press(Usage.key(256)), "id", "a key id must be 0 to 255, got 256"),
    ("button -1", lambda d: Usage.button(-1), "id", "a button id must be 0 to 255, got -1"),
    ("media 70000", lambda d: Usage.media(70000), "id", "0 to 65535, got 70000"),
    ("usage class 7", lambda d: Usage(7, 1), "usage_class", "got 7"),
    ("setup length past uint16", lambda d: SetupPacket(0x80, 6, length=70000), "length",
     "got 70000"),
    ("catch id past uint16", lambda d: CatchFilter.traffic(CatchClass.HID_IN, 70000), "id",
     "got 70000"),
    ("capture past uint8", lambda d: CatchFilter.watch_axes().with_capture(300), "capture",
     "got 300"),
    ("clip gap past uint16", lambda d: ClipBuilder().gap(70000), "value", "got 70000"),
    ("clip move past int16", lambda d: ClipFrame().move(0, 32768), "dy", "got 32768"),
    ("a negative transfer timeout",
     lambda d: d.transfer(0, SetupPacket(0x80, 6, length=8), timeout=-1), "timeout",
     "got -1"),
    ("a 17-byte match", lambda d: tavrin.RewriteRule(tavrin.RewriteClass.HID_IN, 1, Direction.IN,
                                                     tavrin.RewriteAction.DROP, b"x" * 17,
                                                     b"x" * 17), "match", "at most 16 bytes"),
    ("a path and an id", lambda d: tavrin.open("/dev/null", id="x"), "id", "not both"),
]

WRONG_TYPE = [
    ("a bare number as usage", lambda d: d.press(4), "usage",
     "Usage.button(4), Usage.key(4) or Usage.media(4)"),
    ("a float dx", lambda d: d.move_rel(1.5, 0), "dx", "an integer, not float (1.5)"),
    ("a text dx", lambda d: d.move_rel("1", 0), "dx", "an integer, not str"),
    ("a bool delta", lambda d: d.wheel(True), "delta", "an integer, not bool"),
    ("bytes as name", lambda d: d.set_name(b"box"), "name", "a str, not bytes"),
    ("a number as lock target", lambda d: d.lock(4), "target", "an Axis, a Usage"),
    ("text as raw data", lambda d: d.raw(1, Direction.IN, "abc"), "data", "encode the text"),
    ("a number among filters",
     lambda d: d.catch_events([CatchFilter.watch_axes(), 3]), "filters[1]", "a CatchFilter"),
    ("text as transform", lambda d: d.transform("swap"), "transform", "a Transform"),
    ("a float key id", lambda d: Usage.key(1.0), "id", "an integer, not float"),
    ("text as a clip usage", lambda d: ClipFrame().press("a"), "usage", "a Usage"),
    ("a float as direction", lambda d: d.lock(Axis.X, 1.0), "direction", "a Direction"),
    ("a number as id", lambda d: tavrin.open(id=5), "id", "a str"),
]

# A form a person naturally writes, and the form it stands for: both must
# send the same frame.
NATURAL_FORMS = [
    ("a direction as its number", lambda d: d.lock(Axis.X, 1),
     lambda d: d.lock(Axis.X, Direction.POSITIVE)),
    ("an action as its number", lambda d: d.inject(Usage.key(4), 1),
     lambda d: d.inject(Usage.key(4), tavrin.Action.PRESS)),
    ("a direction by its name", lambda d: d.lock(Axis.Y, "negative"),
     lambda d: d.lock(Axis.Y, Direction.NEGATIVE)),
    ("a flag as 0 or 1", lambda d: d.set_render(1, 1), lambda d: d.set_render(1, True)),
    ("targets as axes and usages in a transform",
     lambda d: d.transform(Transform(tavrin.TransformOp.SWAP, Axis.X, Axis.Y)),
     lambda d: d.transform(Transform.swap(Axis.X, Axis.Y))),
]


def payload(frame: str) -> str:
    """A received frame without its sequence number."""
    return re.sub(r" seq=\d+", "", frame)


class Arguments(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.sim = SimBox(frame_log=True)
        cls.device = tavrin.open(cls.sim.port)

    @classmethod
    def tearDownClass(cls) -> None:
        cls.device.close()
        cls.sim.stop()

    def frames_sent_by(self, call) -> list[str]:
        """The frames the box received for call, between two version
        queries (the simulator lists a frame before it answers it)."""
        self.device.query_version()
        before = len(self.sim.received_frames())
        try:
            call()
        finally:
            self.device.query_version()
        frames = self.sim.received_frames()[before:]
        self.assertRegex(frames[-1], r"^rx type=5 seq=\d+ len=1: 00$")
        return frames[:-1]

    def assert_refused(self, call, cls: type, builtin: type, argument: str,
                       fragment: str) -> None:
        caught: list[BaseException] = []

        def attempt() -> None:
            try:
                call(self.device)
            except Exception as e:  # noqa: BLE001  (checked below)
                caught.append(e)

        self.assertEqual(self.frames_sent_by(attempt), [], "a frame reached the box")
        self.assertEqual(len(caught), 1, "nothing was raised")
        error = caught[0]
        self.assertIs(type(error), cls, error)
        self.assertIsInstance(error, builtin)
        self.assertIsInstance(error, tavrin.TavrinError)
        self.assertEqual(error.name, "TAVRIN_ERR_INVALID_ARGUMENT")
        self.assertEqual(error.argument, argument)
        self.assertIn(fragment, error.message)

    def test_values_out_of_range_raise_value_errors_naming_the_argument(self) -> None:
        for what, call, argument, fragment in OUT_OF_RANGE:
            with self.subTest(what):
                self.assert_refused(call, tavrin.InvalidArgumentError, ValueError, argument,
                                    fragment)

    def test_values_of_the_wrong_type_raise_type_errors_naming_the_argument(self) -> None:
        for what, call, argument, fragment in WRONG_TYPE:
            with self.subTest(what):
                self.assert_refused(call, tavrin.ArgumentTypeError, TypeError, argument,
                                    fragment)

    def test_natural_forms_send_what_they_stand_for(self) -> None:
        for what, natural, canonical in NATURAL_FORMS:
            with self.subTest(what):
                ours = self.frames_sent_by(lambda: natural(self.device))
                theirs = self.frames_sent_by(lambda: canonical(self.device))
                self.assertEqual(len(ours), 1)
                self.assertEqual([payload(f) for f in ours], [payload(f) for f in theirs])
        self.device.reset()

    def test_the_edges_of_each_range_are_sent_as_given(self) -> None:
        sent = self.frames_sent_by(lambda: self.device.move_rel(-32768, 32767))
        self.assertEqual([payload(f) for f in sent], ["rx type=1 len=6: 00 00 80 ff 7f 00"])
        sent = self.frames_sent_by(lambda: self.device.press(Usage.key(255)))
        self.assertEqual([payload(f) for f in sent], ["rx type=3 len=4: 01 ff 00 01"])
        self.device.reset()

    def test_a_name_of_the_longest_length_reads_back_whole(self) -> None:
        for name in ("n" * 32, "é" * 16):
            with self.subTest(name=name):
                self.device.set_name(name)
                self.assertEqual(self.device.query_version().name, name)

    def test_one_filter_needs_no_list(self) -> None:
        with self.device.catch_events(CatchFilter.watch_axes()) as events:
            self.assertTrue(events.is_connected)
        self.device.reset()


class StreamTimeout(unittest.TestCase):
    def test_a_stream_that_stays_quiet_raises_a_timeout_every_handler_catches(self) -> None:
        with SimBox() as sim, tavrin.open(sim.port) as device, device.logs() as logs:
            with self.assertRaises(tavrin.TavrinTimeoutError) as caught:
                logs.recv(timeout=0.05)
        error = caught.exception
        self.assertIsInstance(error, TimeoutError)
        self.assertIsInstance(error, tavrin.TavrinError)
        self.assertEqual(error.name, "TAVRIN_ERR_TIMEOUT")
        self.assertIn("no item from the log stream within 0.05 s", error.message)


if __name__ == "__main__":
    unittest.main()
