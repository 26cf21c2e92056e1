"""Every record kind through the binding: converted to its C record and
back unchanged, and carried to tavrin-sim and read back from it."""
from __future__ import annotations

import unittest

import tavrin
from tavrin import (
    Axis,
    Blanket,
    CatchClass,
    CatchFilter,
    ClipBuilder,
    ClipCommand,
    ClipFrame,
    ClipPacketTrigger,
    ClipTrigger,
    Direction,
    Edge,
    LockEntry,
    LockTarget,
    MotionEvent,
    Patch,
    RewriteAction,
    RewriteClass,
    RewriteRule,
    SetupPacket,
    Transform,
    TrafficEvent,
    Usage,
    UsageClass,
    UsageEvent,
)
from tavrin import records

from .support import SimBox


class Conversions(unittest.TestCase):
    """Python value → C record → Python value gives back the same value."""

    def test_records_survive_their_c_twins(self) -> None:
        usage = Usage.media(0x1234)
        cases = [
            usage,
            records.Motion.cursor(-3, 7),
            records.Motion.of_pan(-9),
            LockTarget.of(Axis.PAN),
            LockTarget.of(usage),
            records.PortInfo("/dev/ttyACM3", 0x1A86, 0x55D3, "SIM0001"),
            records.PortInfo("/dev/ttyACM4", 0x1A86, 0x55D3, None),
            records.Version(9, (3, 4, 2), b"\x02TVR\x00\x01", "box"),
            records.DeviceInfo(b"12345678", True, False, records.DeviceKind.KEYBOARD, "kbd"),
            records.Caps(5, True, False, True, False, True, 2, 7, False, True, False, True,
                         True, False),
            records.Rate(125, 3, True, False),
            LockEntry(LockTarget.of(Usage.key(0)), True, Direction.NEGATIVE, -20),
            records.Locks((LockEntry(LockTarget.of(Axis.Y), False, Direction.BOTH, 0),)),
            Transform.remap(Usage.button(1), Usage.media(5)),
            RewriteRule(RewriteClass.CONTROL, 0xFFFF, Direction.OUT, RewriteAction.ANSWER,
                        b"\x80\x06", b"\xff\xff", b"x" * 512, 3),
            Patch(4, 1, 2, 0xBEEF, bytes(range(200))),
            SetupPacket(0x80, 6, 0x0100, 0, 18),
            CatchFilter(CatchClass.VENDOR_BULK, 2, Direction.IN, 16),
            records.InputEvent(records.InputKind.RELEASE, 99, 1, Usage.key(4)),
            records.InputEvent(records.InputKind.MOTION, 100, 0, None, -1, 2, 3, -4),
            ClipTrigger(usage, Edge.RELEASE, ClipCommand.PAUSE, True),
            ClipPacketTrigger(CatchClass.EMIT, 7, Direction.IN, ClipCommand.RESTART,
                              b"\x01\x02\x03", b"\xff\x0f\xff", True, True, 1),
        ]
        for value in cases:
            with self.subTest(value=value):
                self.assertEqual(type(value)._from_c(value._to_c()), value)

    def test_caught_events_survive_the_event_union(self) -> None:
        cases = [
            MotionEvent(4294967295, 1, -5, 6, -7, 8),
            UsageEvent(12, 0, UsageClass.KEY, Direction.NEGATIVE,
                       (Usage.key(4), Usage.key(225))),
            TrafficEvent(13, 1, CatchClass.HID_OUT, 2, Direction.OUT, 1, 64, bytes(range(40))),
        ]
        for event in cases:
            with self.subTest(event=type(event).__name__):
                self.assertEqual(records.catch_event_from_c(event._to_c()), event)

    def test_a_control_transfer_s_setup_and_data_are_read_apart(self) -> None:
        setup = bytes([0x80, 6, 0, 1, 0, 0, 18, 0])
        event = TrafficEvent(1, 0, CatchClass.CONTROL, 0, Direction.IN, 0, 12, setup + b"abcd")
        self.assertEqual(event.setup, setup)
        self.assertEqual(event.data, b"abcd")
        hid = TrafficEvent(1, 0, CatchClass.HID_IN, 1, Direction.IN, 0, 4, b"wxyz")
        self.assertIsNone(hid.setup)
        self.assertEqual(hid.data, b"wxyz")
        self.assertFalse(hid.truncated)

    def test_bytes_beyond_a_record_field_are_refused(self) -> None:
        with self.assertRaisesRegex(ValueError, "match holds at most 16 bytes"):
            RewriteRule(RewriteClass.HID_IN, 1, Direction.IN, RewriteAction.DROP,
                        b"x" * 17, b"x" * 17)._to_c()


class ThroughTheBox(unittest.TestCase):
    """Records sent to the simulator come back from its queries as sent."""

    def setUp(self) -> None:
        self.sim = SimBox("--name", "records box", "--mac", "02:54:56:52:00:07",
                          "--allow-imperfect")
        self.addCleanup(self.sim.stop)
        self.device = tavrin.open(self.sim.port)
        self.addCleanup(self.device.close)

    def test_the_box_describes_itself(self) -> None:
        d = self.device
        version = d.query_version()
        self.assertEqual((version.proto, version.name, version.mac_text),
                         (9, "records box", "02:54:56:52:00:07"))
        self.assertEqual(version.firmware_text, ".".join(map(str, version.firmware)))
        info = d.device_info()
        self.assertEqual((info.kind, info.name), (records.DeviceKind.MOUSE, "Simulated Mouse"))
        caps = d.caps()
        self.assertTrue(caps.has_mouse)
        self.assertFalse(caps.has_keyboard)
        self.assertEqual(d.query_rate().native_hz, 1e6 / d.query_rate().native_interval_us)
        self.assertEqual(len(d.query_health().flags), 11)
        self.assertGreater(d.query_stats().session, 0)
        self.assertGreater(d.counters().frames_received, 0)
        self.assertTrue(d.query_imperfect().allowed)
        self.assertEqual(d.query_movement_riding(), records.MovementRiding(False, 0))
        self.assertEqual(d.query_emit_pace().mode, 0)
        self.assertEqual(d.query_bearing(), records.Bearing(0, 0))
        self.assertEqual(d.query_render().mode, 0)
        self.assertIsInstance(d.query_spread(), records.SpreadStatus)
        firmware = d.firmware_info()
        self.assertTrue(firmware.chip1_present)
        self.assertEqual(firmware.chip1_value, firmware.chip0_value)

    def test_settings_come_back_in_the_option_replies(self) -> None:
        d = self.device
        d.set_movement_riding(True, 250)
        self.assertEqual(d.query_movement_riding(), records.MovementRiding(True, 250))
        d.set_movement_riding(False)
        self.assertEqual(d.query_movement_riding(), records.MovementRiding(False, 0))
        d.set_emit_pace(2, 7, 9)
        pace = d.query_emit_pace()
        self.assertEqual((pace.mode, pace.value, pace.optional), (2, 7, 9))
        d.set_bearing(300, 1)
        self.assertEqual(d.query_bearing(), records.Bearing(300, 1))
        d.set_render(2, True)
        self.assertEqual(d.query_render(), records.RenderStatus(2, True, False))
        d.set_spread(77)
        self.assertEqual(d.query_spread().value0, 77)
        d.set_name("renamed")
        self.assertEqual(d.query_version().name, "renamed")
        d.clear_name()
        self.assertEqual(d.query_version().name, "")
        d.allow_imperfect_clones(False)
        self.assertFalse(d.query_imperfect().allowed)

    def test_locks_come_back_in_the_box_s_table(self) -> None:
        d = self.device
        d.lock(Axis.X)
        d.scale(Axis.Y, 50, Direction.POSITIVE)
        d.lock(Usage.button(1), Direction.NEGATIVE)
        d.lock_all(Blanket.KEYS)
        locks = d.query_locks()
        self.assertCountEqual(locks.entries, [
            LockEntry(LockTarget.of(Axis.X), False, Direction.BOTH, 0),
            LockEntry(LockTarget.of(Axis.Y), False, Direction.POSITIVE, 50),
            LockEntry(LockTarget.of(Usage.button(1)), False, Direction.NEGATIVE, 0),
            LockEntry(LockTarget.of(Usage.key(0)), True, Direction.BOTH, 0),
        ])
        self.assertTrue(locks.is_locked(Axis.X))
        self.assertTrue(locks.is_locked(Usage.key(9)))  # the whole class
        self.assertEqual(locks.scale_of(Axis.Y, Direction.POSITIVE), 50)
        self.assertTrue(locks.is_locked(Usage.button(1), Direction.NEGATIVE))
        self.assertFalse(locks.is_locked(Usage.button(1), Direction.POSITIVE))
        self.assertEqual(locks.scale_of(Axis.WHEEL), 100)
        d.unlock(Axis.X)
        self.assertFalse(d.query_locks().is_locked(Axis.X))

    def test_transforms_come_back_in_the_box_s_table(self) -> None:
        d = self.device
        swap = Transform.swap(Axis.X, Axis.Y)
        remap = Transform.remap(Usage.button(1), Usage.key(4))
        d.transform(swap)
        d.transform_remap(Usage.button(1), Usage.key(4))
        self.assertEqual(d.query_transforms().entries, (swap, remap))
        d.untransform(swap)
        self.assertEqual(d.query_transforms().entries, (remap,))

    def test_a_rewrite_rule_comes_back_whole(self) -> None:
        d = self.device
        rule = RewriteRule(RewriteClass.HID_IN, 1, Direction.IN, RewriteAction.REPLACE,
                           b"\x01\x02", b"\xff\xf0", b"abc", offset=1)
        d.set_rewrite(rule)
        self.assertEqual(d.query_rewrite_entry(0), rule)
        (entry,) = d.query_rewrite().entries
        self.assertEqual((entry.rewrite_class, entry.id, entry.direction, entry.action),
                         (rule.rewrite_class, rule.id, rule.direction, rule.action))
        d.remove_rewrite(rule)
        self.assertEqual(d.query_rewrite().entries, ())

    def test_a_patch_comes_back_whole(self) -> None:
        d = self.device
        patch = Patch(1, 2, 3, 400, b"patch data")
        d.set_patch(patch)
        self.assertEqual(d.query_patch_entry(0), patch)
        (entry,) = d.query_patches().entries
        self.assertEqual((entry.section, entry.param1, entry.param2, entry.param16),
                         (1, 2, 3, 400))
        d.clear_patch()
        self.assertEqual(d.query_patches().entries, ())

    def test_a_control_transfer_returns_the_requested_length(self) -> None:
        result = self.device.transfer(0, SetupPacket(0x80, 6, 0x0100, 0, 18), timeout=1.0)
        self.assertEqual((result.status, len(result.data)), (0, 18))

    def test_clip_settings_triggers_and_content_come_back(self) -> None:
        with self.device.clip() as clip:
            trigger = ClipTrigger(Usage.button(3), Edge.PRESS, ClipCommand.TOGGLE, True)
            packet = ClipPacketTrigger(CatchClass.HID_IN, 1, Direction.IN, ClipCommand.START,
                                       b"\x05", b"\xff")
            clip.set_loop(True)
            clip.set_autolock([Blanket.CURSOR, Blanket.KEYS])
            clip.bind(trigger)
            clip.bind_packet(packet)
            config = clip.query_config()
            self.assertEqual(config.autolock, {Blanket.CURSOR, Blanket.KEYS})
            self.assertTrue(config.loop)
            self.assertEqual(config.triggers, (trigger,))
            self.assertEqual([e.trigger for e in config.packet_triggers], [packet])

            frame = ClipFrame().press(Usage.key(4)).move(3, 4)
            builder = ClipBuilder().frame(frame).gap(10).release(Usage.key(4))
            clip.append(builder)
            status = clip.query_status()
            self.assertEqual(status.counters[1], len(builder))  # bytes the box holds
            clip.clear_triggers()
            self.assertEqual(clip.query_config().triggers, ())

    def test_a_catch_subscription_shows_in_the_box_s_table(self) -> None:
        wanted = CatchFilter.traffic(CatchClass.HID_IN, 1).with_capture(8)
        with self.device.catch_events([wanted]):
            entries = self.device.query_catch().entries
        self.assertEqual([e.filter for e in entries], [wanted])


class FromTheBox(unittest.TestCase):
    """Records the box sends on its own: caught events, input edges, log
    lines and session notices, with a timeline's time points."""

    def setUp(self) -> None:
        self.sim = SimBox("--motion-rate", "200", "--press-every", "20",
                          "--traffic-rate", "200", "--log-every", "20")
        self.addCleanup(self.sim.stop)
        self.device = tavrin.open(self.sim.port)
        self.addCleanup(self.device.close)

    def test_caught_events_of_each_kind(self) -> None:
        filters = [CatchFilter.watch_axes(), CatchFilter.watch_class(UsageClass.BUTTON),
                   CatchFilter.traffic_class(CatchClass.HID_IN).with_capture(6)]
        timeline = tavrin.Timeline()
        seen: dict[type, object] = {}
        observed = 0
        with self.device.catch_events(filters) as events:
            while len(seen) < 3:
                event = events.recv(timeout=2.0)
                seen.setdefault(type(event), event)
                point = timeline.observe(event)
                observed += 1
                self.assertGreaterEqual(point.box_us, event.stamp)
        motion = seen[MotionEvent]
        self.assertLessEqual(abs(motion.x) + abs(motion.y), 8)  # one step of a slow circle
        usage = seen[UsageEvent]
        self.assertEqual(usage.usage_class, UsageClass.BUTTON)
        self.assertEqual(usage.is_held(Usage.button(0)), usage.edge == Direction.POSITIVE)
        traffic = seen[TrafficEvent]
        self.assertEqual((traffic.catch_class, traffic.id, traffic.wire_len), (CatchClass.HID_IN,
                                                                               1, 8))
        self.assertEqual(len(traffic.captured), 6)
        self.assertTrue(traffic.truncated)
        self.assertEqual(traffic.data, traffic.captured)
        self.assertIsNone(traffic.setup)
        self.assertEqual(timeline.samples(0), observed)

    def test_input_edges_and_what_is_held(self) -> None:
        with self.device.input_events([CatchFilter.watch_class(UsageClass.BUTTON)]) as edges:
            first = edges.recv(timeout=2.0)
            held = edges.held(UsageClass.BUTTON)
            second = edges.recv(timeout=2.0)
        self.assertEqual(first.usage, Usage.button(0))
        self.assertEqual({first.kind, second.kind},
                         {records.InputKind.PRESS, records.InputKind.RELEASE})
        self.assertEqual(held, (Usage.button(0),) if first.kind == records.InputKind.PRESS
                         else ())

    def test_log_lines_and_a_session_notice(self) -> None:
        with self.device.logs() as logs:
            line = logs.recv(timeout=2.0)
        self.assertEqual(line.level, records.LogLevel.INFO)
        self.assertRegex(line.text, r"^sim tick \d+$")
        with self.device.session_notices() as notices:
            self.sim.stop()  # the port hangs up
            notice = notices.recv(timeout=3.0)
        self.assertEqual(notice.event, records.SessionEvent.DISCONNECTED)
        self.assertGreater(notice.at_ns, 0)
        self.assertEqual(notice.reconnects, 0)


if __name__ == "__main__":
    unittest.main()
