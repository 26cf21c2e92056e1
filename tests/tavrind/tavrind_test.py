#!/usr/bin/python3
"""tavrind on a private bus with the box simulator: several clients at once,
changes scoped to a client withdrawn when it dies, stream descriptors, and
bad arguments answered with errors while the service keeps serving.

usage: tavrind_test.py TAVRIN_SIM TAVRIND
Runs under Debian's /usr/bin/python3 (python3-dbus)."""
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

import dbus

IFACE = "org.tavrin.Box1"
HEADER = struct.Struct("<B7xQQ")
INPUT = struct.Struct("<BBBxHxxIhhhh")
NOTICE = struct.Struct("<B7xQQQ")

SIM = TAVRIND = None


def await_line(path, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(path) as f:
            line = f.readline().strip()
        if line:
            return line
        time.sleep(0.02)
    raise AssertionError(f"nothing printed to {path}")


class Box:
    """The service's object seen from one bus connection."""

    def __init__(self, address, name):
        self.bus = dbus.bus.BusConnection(address)
        path = "/org/tavrin/Box/" + name.rsplit(".", 1)[1]
        self.obj = dbus.Interface(self.bus.get_object(name, path), IFACE)
        self.path = path

    def locks(self):
        return sorted((int(t), int(c), int(i), int(d), int(s))
                      for t, c, i, _whole, d, s in self.obj.Locks())


def read_records(sock, kind, count, timeout):
    """Up to count records of kind within timeout: (header dropped, payload)."""
    out = []
    sock.settimeout(0.2)
    deadline = time.monotonic() + timeout
    while len(out) < count and time.monotonic() < deadline:
        try:
            data = sock.recv(1024)
        except socket.timeout:
            continue
        if not data:
            break
        k, dropped, _host = HEADER.unpack_from(data)
        if k == kind:
            out.append((dropped, data[HEADER.size:]))
    return out


def open_stream(box, method, *args):
    fd = getattr(box.obj, method)(*args)
    return socket.socket(fileno=fd.take())


def client_role(argv):
    """A client run in its own process: holds changes until killed, or
    presses keys, or watches input, printing what it saw."""
    role, address, name = argv[:3]
    box = Box(address, name)
    if role == "hold":
        # Each arg: method:args separated by commas, all scoped.
        # A value "xHEX" is a byte array.
        for spec in argv[3:]:
            method, args = spec.split(":")
            values = [dbus.ByteArray(bytes.fromhex(v[1:])) if v.startswith("x") else int(v)
                      for v in args.split(",")]
            getattr(box.obj, method)(*values, True)
        print("held", flush=True)
        signal.pause()
    elif role == "preset":
        box.obj.ApplyPreset(argv[3], True)
        print("held", flush=True)
        signal.pause()
    elif role == "press":
        ok = 0
        for _ in range(int(argv[3])):
            box.obj.Press(1, 4)
            box.obj.SoftRelease(1, 4)
            ok += 1
        print(f"pressed {ok}", flush=True)
    elif role == "watch":
        sock = open_stream(box, "WatchInput", dbus.Array([], signature="(yqyy)"))
        print("watching", flush=True)
        seen = set()
        for _dropped, payload in read_records(sock, 1, 10000, float(argv[3])):
            kind, _domain, cls, ident, _stamp, *_ = INPUT.unpack_from(payload)
            if kind in (0, 1):
                seen.add((kind, cls, ident))
        print(" ".join(f"{k}:{c}:{i}" for k, c, i in sorted(seen)), flush=True)
    elif role == "stage":
        # Stages the image file given; prints the outcome.
        with open(argv[3], "rb") as image:
            try:
                box.obj.StageFirmware(0, dbus.types.UnixFd(image), timeout=120)
                print("staged", flush=True)
            except dbus.DBusException as e:
                print(e.get_dbus_name(), e.get_dbus_message(), flush=True)
    elif role == "stall":
        sock = open_stream(box, "WatchInput", dbus.Array([], signature="(yqyy)"))
        print("stalled", flush=True)
        sys.stdin.readline()  # the test says when to look
        records = read_records(sock, 1, 100000, 0.5)
        print(max((d for d, _ in records), default=0), flush=True)


class ServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.procs = []
        bus_out = os.path.join(cls.tmp.name, "bus")
        cls.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], bus_out)
        cls.address = await_line(bus_out)
        sim_out = os.path.join(cls.tmp.name, "sim")
        cls.frames = os.path.join(cls.tmp.name, "frames")
        cls.sim = cls.spawn([SIM, "--serial-log", "--allow-imperfect", "--press-every", "20", "--motion-rate", "400",
                             "--traffic-rate", "100"],
                            sim_out, cls.frames)
        cls.port = await_line(sim_out)
        svc_out = os.path.join(cls.tmp.name, "svc")
        cls.service = cls.spawn([TAVRIND, "--port", cls.port, "--address", cls.address], svc_out)
        cls.name = await_line(svc_out)
        cls.box = Box(cls.address, cls.name)

    @classmethod
    def spawn(cls, argv, out, err=None):
        with open(out, "w") as o, open(err or os.devnull, "w") as e:
            p = subprocess.Popen(argv, stdout=o, stderr=e)
        cls.procs.append(p)
        return p

    @classmethod
    def tearDownClass(cls):
        for p in reversed(cls.procs):
            p.terminate()
            p.wait(5)
        cls.tmp.cleanup()

    def setUp(self):
        self.box.obj.Reset()

    def client(self, *args, stdin=None):
        p = subprocess.Popen([sys.executable, __file__, "--role", args[0], self.address,
                                 self.name, *args[1:]], stdout=subprocess.PIPE, text=True,
                                stdin=stdin)
        self.addCleanup(self.end_client, p)
        return p

    @staticmethod
    def end_client(p):
        if p.poll() is None:
            p.kill()
        p.communicate(timeout=5)

    def assert_serving(self):
        self.assertEqual(self.box.obj.Version()[3], "tavrin-sim")

    def test_introspection_names_every_argument(self):
        xml = self.box.bus.get_object(self.name, self.box.path).Introspect(
            dbus_interface="org.freedesktop.DBus.Introspectable")
        iface = [i for i in ET.fromstring(xml).iter("interface") if i.get("name") == IFACE][0]
        methods = {m.get("name"): m for m in iface.iter("method")}
        for wanted in ("Press", "Lock", "Scale", "LockAll", "WatchInput", "Locks", "Reset"):
            self.assertIn(wanted, methods)
        for member in list(iface.iter("method")) + list(iface.iter("signal")):
            for arg in member.iter("arg"):
                self.assertTrue(arg.get("name"), f"{member.get('name')} has an unnamed argument")

    def test_bad_arguments_answer_errors_and_the_service_keeps_serving(self):
        o = self.box.obj
        cases = [
            ("Press", (7, 0), "InvalidArgument"),
            ("Press", (0, 300), "InvalidArgument"),
            ("Inject", (0, 1, 9), "InvalidArgument"),
            ("Lock", (9, 0, 0, 0, False), "InvalidArgument"),
            ("Lock", (4, 0, 1, 5, False), "InvalidArgument"),
            ("Lock", (4, 0, 1, 3, True), "DirectionBeforeBearing"),
            ("Scale", (0, 0, 0, 1, 300, False), "LockScaleRange"),
            ("Scale", (4, 0, 1, 0, -1, True), "LockScaleReverse"),
            ("LockAll", (9, 0, False), "InvalidArgument"),
            ("ScaleAll", (2, 0, -5, True), "LockScaleReverse"),
            ("Transform", (0, 4, 0, 1, 0, 0, 0, False), "TransformTarget"),
            ("Untransform", (0, 9, 0, 0, 1, 0, 0), "InvalidArgument"),
            ("SetRewrite", (4, 1, 0, b"\x01" * 17, b"\xff" * 17, 1, 0, b"", True),
             "InvalidArgument"),
            ("SetRewrite", (4, 1, 0, b"\x01", b"\xff\xff", 1, 0, b"", True),
             "RewriteMaskLength"),
            ("SetPatch", (0, 0, 0, 0, b"\x00" * 513), "InvalidArgument"),
            ("SetRender", (9, False), "InvalidArgument"),
            ("Led", (9, 0, 0), "InvalidArgument"),
            ("StageFirmware", (2, dbus.types.UnixFd(sys.stdin)), "InvalidArgument"),
            ("AbortUpdate", (5,), "InvalidArgument"),
            ("ClipBind", (0, 1, 9, 0, False), "InvalidArgument"),
            ("ClipUnbind", (7, 1, 0), "InvalidArgument"),
            ("WatchInput", (dbus.Array([(4, 1, 0, 0)] * 33, signature="(yqyy)"),),
             "InvalidArgument"),
            ("WatchInput", (dbus.Array([(4, 1, 0, 0)], signature="(yqyy)"),), "TrafficNotInput"),
        ]
        for method, args, error in cases:
            with self.subTest(method=method, args=args):
                with self.assertRaises(dbus.DBusException) as caught:
                    getattr(o, method)(*args)
                self.assertEqual(caught.exception.get_dbus_name(), "org.tavrin.Error." + error)
                self.assertTrue(caught.exception.get_dbus_message())
        # A call with the wrong signature is refused by the bus layer.
        with self.assertRaises(dbus.DBusException) as caught:
            self.box.bus.call_blocking(self.name, self.box.path, IFACE, "Move", "s", ["x"])
        self.assertEqual(caught.exception.get_dbus_name(),
                         "org.freedesktop.DBus.Error.InvalidArgs")
        # Refused calls changed nothing on the box.
        self.assertEqual(self.box.locks(), [])
        self.assert_serving()

    def test_one_client_watches_while_another_presses(self):
        watcher = self.client("watch", "1.5")
        self.assertEqual(watcher.stdout.readline().strip(), "watching")
        presser = self.client("press", "20")
        self.assertEqual(presser.stdout.readline().strip(), "pressed 20")
        seen = watcher.stdout.readline().split()
        watcher.wait(10)
        presser.wait(10)
        # The simulator presses and releases button 0 every 20 ms.
        self.assertIn("0:0:0", seen)
        self.assertIn("1:0:0", seen)
        with open(self.frames) as f:
            injections = sum(1 for line in f if "rx type=3 " in line and ": 01 04 00 " in line)
        self.assertGreaterEqual(injections, 40)

    def test_scoped_locks_of_a_killed_client_are_withdrawn_and_others_kept(self):
        o = self.box.obj
        o.Lock(4, 1, 7, 0, False)  # unscoped: stays
        keeper = self.client("hold", "Lock:4,1,5,0", "Lock:4,1,6,0", "Scale:0,0,0,0,50")
        self.assertEqual(keeper.stdout.readline().strip(), "held")
        # The victim's layers: a new key, one over the keeper's key 6 (passing
        # it again) and one over the keeper's cursor X scale.
        victim = self.client("hold", "Lock:4,1,4,0", "Unlock:4,1,6,0", "Scale:0,0,0,0,200",
                             "LockAll:1,0")
        self.assertEqual(victim.stdout.readline().strip(), "held")
        while_both = self.box.locks()
        self.assertIn((4, 1, 4, 0, 0), while_both)
        self.assertNotIn((4, 1, 6, 0, 0), while_both)
        self.assertIn((0, 0, 0, 0, 200), while_both)

        kept = [(0, 0, 0, 0, 50), (4, 1, 5, 0, 0), (4, 1, 6, 0, 0), (4, 1, 7, 0, 0)]
        start = time.monotonic()
        victim.send_signal(signal.SIGKILL)
        victim.wait(5)
        while self.box.locks() != kept and time.monotonic() - start < 5:
            pass
        elapsed_ms = (time.monotonic() - start) * 1000
        self.assertEqual(self.box.locks(), kept)
        print(f"\nlock table settled {elapsed_ms:.0f} ms after SIGKILL", file=sys.stderr)

        keeper.terminate()
        keeper.wait(5)
        deadline = time.monotonic() + 5
        while self.box.locks() != [(4, 1, 7, 0, 0)] and time.monotonic() < deadline:
            pass
        self.assertEqual(self.box.locks(), [(4, 1, 7, 0, 0)])
        self.assert_serving()

    def test_scoped_transforms_and_rules_of_a_killed_client_are_withdrawn(self):
        o = self.box.obj
        o.AllowImperfectClones(True)
        o.Transform(0, 4, 0, 1, 4, 0, 2, False)  # button 1 onto button 2, unscoped
        rule = (4, 1, 0, b"\x01", b"\xff")
        o.SetRewrite(*rule, 1, 0, b"", False)  # drop, unscoped
        victim = self.client("hold", "Transform:1,0,0,0,1,0,0",
                             "SetRewrite:4,1,0,x01,xff,3,0,x0203",  # over the unscoped rule
                             "SetRewrite:5,2,0,x,x,1,0,x")
        self.assertEqual(victim.stdout.readline().strip(), "held")
        self.assertEqual(len(o.Transforms()[1]), 2)
        self.assertEqual(sorted(tuple(map(int, e)) for e in o.Rewrites()),
                         [(4, 1, 0, 3), (5, 2, 0, 1)])
        victim.send_signal(signal.SIGKILL)
        victim.wait(5)
        deadline = time.monotonic() + 5
        while len(o.Rewrites()) != 1 and time.monotonic() < deadline:
            pass
        self.assertEqual([tuple(map(int, e)) for e in o.Transforms()[1]],
                         [(0, 4, 0, 1, 4, 0, 2)])
        # The unscoped rule under the victim's is in force again.
        self.assertEqual([tuple(map(int, e)) for e in o.Rewrites()], [(4, 1, 0, 1)])

    def test_a_scoped_preset_ends_with_its_client_and_a_bad_one_changes_nothing(self):
        o = self.box.obj
        with self.assertRaises(dbus.DBusException) as caught:
            o.ApplyPreset('[[lock]]\ntarget = "key:4"\n\n[[lock]]\ntarget = "key:700"\n', False)
        self.assertEqual(caught.exception.get_dbus_name(), "org.tavrin.Error.InvalidArgument")
        self.assertIn("preset:5: target 'key:700'", caught.exception.get_dbus_message())
        self.assertEqual(self.box.locks(), [])
        holder = self.client("preset", '[[lock]]\ntarget = "key:8"\n[[lock]]\ngroup = "wheel"\n')
        self.assertEqual(holder.stdout.readline().strip(), "held")
        self.assertEqual(self.box.locks(), [(2, 0, 0, 0, 0), (4, 1, 8, 0, 0)])
        holder.send_signal(signal.SIGKILL)
        holder.wait(5)
        deadline = time.monotonic() + 5
        while self.box.locks() and time.monotonic() < deadline:
            pass
        self.assertEqual(self.box.locks(), [])

    def test_a_stalled_stream_does_not_slow_another(self):
        def rate(seconds):
            sock = open_stream(self.box, "WatchInput",
                               dbus.Array([(3, 0xFFFF, 0, 0)], signature="(yqyy)"))
            records = read_records(sock, 1, 1000000, seconds)
            sock.close()
            return len(records) / seconds, max((d for d, _ in records), default=0)

        alone, _ = rate(1.0)
        staller = self.client("stall", stdin=subprocess.PIPE)
        self.assertEqual(staller.stdout.readline().strip(), "stalled")
        beside, dropped = rate(2.0)
        staller.stdin.write("go\n")
        staller.stdin.flush()
        stalled_dropped = int(staller.stdout.readline())
        staller.wait(5)
        print(f"\nreader alone {alone:.0f}/s, beside a stalled reader {beside:.0f}/s; "
              f"the stalled one lost {stalled_dropped}", file=sys.stderr)
        self.assertEqual(dropped, 0)
        self.assertGreater(stalled_dropped, 0)
        self.assertGreater(beside, 0.7 * alone)

    def test_clip_upload_settings_and_triggers(self):
        o = self.box.obj
        o.ClipUpload("# two frames and a gap\npress key:4\ngap 10\nrelease key:4\n")
        o.ClipSettings(True, False, False)
        o.ClipBind(0, 2, 1, 5, False)  # button 2 pressed toggles the clip
        state, frames, loop, retain, ride, triggers = o.ClipStatus()
        self.assertGreater(int(frames), 0)
        self.assertEqual((bool(loop), bool(retain), bool(ride)), (True, False, False))
        self.assertEqual([tuple(map(int, t)) for t in triggers], [(0, 2, 1, 5, 0)])
        o.ClipCommand("unbind-all")
        self.assertEqual(list(o.ClipStatus()[5]), [])
        with self.assertRaises(dbus.DBusException) as caught:
            o.ClipUpload("press key:4\nwobble 3\n")
        self.assertEqual(caught.exception.get_dbus_name(), "org.tavrin.Error.InvalidArgument")
        self.assertTrue(caught.exception.get_dbus_message().startswith("line 2: "))
        with self.assertRaises(dbus.DBusException) as caught:
            o.ClipCommand("fly")
        self.assertIn("unknown clip command 'fly'", caught.exception.get_dbus_message())

    def test_firmware_staging_runs_beside_other_calls_with_progress_signals(self):
        image = os.path.join(self.tmp.name, "image.bin")
        with open(image, "wb") as f:
            f.write(os.urandom(256 * 1024))
        monitor = subprocess.Popen(["dbus-monitor", "--address", self.address,
                                    f"type='signal',interface='{IFACE}',member='FirmwareProgress'"],
                                   stdout=subprocess.PIPE, text=True)
        time.sleep(0.3)  # dbus-monitor registers its match
        stager = self.client("stage", image)
        # The staging has begun once its first progress signal is out.
        for line in monitor.stdout:
            if "member=FirmwareProgress" in line:
                break
        # While it runs the service answers others, and refuses a second
        # firmware step.
        with open(image, "rb") as f, self.assertRaises(dbus.DBusException) as caught:
            self.box.obj.StageFirmware(1, dbus.types.UnixFd(f), timeout=120)
        self.assertEqual(caught.exception.get_dbus_name(), "org.tavrin.Error.Busy")
        answered_during = 0
        while stager.poll() is None:
            self.assert_serving()
            answered_during += 1
        self.assertEqual(stager.stdout.readline().strip(), "staged")
        self.assertGreater(answered_during, 1)
        monitor.terminate()
        progress = 1 + monitor.communicate(timeout=5)[0].count("member=FirmwareProgress")
        self.assertGreaterEqual(progress, 2)
        # An empty image is refused by the library, after the read.
        empty = os.path.join(self.tmp.name, "empty.bin")
        open(empty, "wb").close()
        with open(empty, "rb") as f, self.assertRaises(dbus.DBusException) as caught:
            self.box.obj.StageFirmware(0, dbus.types.UnixFd(f))
        self.assertEqual(caught.exception.get_dbus_name(), "org.tavrin.Error.InvalidArgument")
        self.assertIn("image is empty", caught.exception.get_dbus_message())

    def test_caught_traffic_arrives_as_the_box_reports_it(self):
        sock = open_stream(self.box, "WatchEvents",
                           dbus.Array([(4, 1, 0, 0)], signature="(yqyy)"))  # hid-in id 1
        records = read_records(sock, 4, 5, 5)
        sock.close()
        self.assertEqual(len(records), 5)
        for _dropped, payload in records:
            kind, _domain, _stamp = struct.unpack_from("<BBxxI", payload)
            cls, direction, ident, _flags, _wire, captured = struct.unpack_from("<BBHBxHH",
                                                                               payload, 8)
            self.assertEqual((kind, cls, direction, ident, captured), (2, 4, 1, 1, 8))
            self.assertEqual(len(payload), 18 + captured)

    def test_a_client_holds_a_bounded_number_of_streams(self):
        streams = [open_stream(self.box, "SessionNotices") for _ in range(16)]
        with self.assertRaises(dbus.DBusException) as caught:
            open_stream(self.box, "Logs")
        self.assertEqual(caught.exception.get_dbus_name(), "org.tavrin.Error.InvalidArgument")
        streams.pop().close()
        # The service notices the closed end and takes the next one.
        deadline = time.monotonic() + 5
        while True:
            try:
                streams.append(open_stream(self.box, "Logs"))
                break
            except dbus.DBusException:
                self.assertLess(time.monotonic(), deadline)
        for s in streams:
            s.close()

    def test_stopping_the_service_during_a_staging_ends_it(self):
        # A second box and service of their own, stopped mid-staging.
        sim_out = os.path.join(self.tmp.name, "sim2")
        with open(sim_out, "w") as o:
            sim = subprocess.Popen([SIM], stdout=o)
        self.addCleanup(lambda: (sim.terminate(), sim.wait(5)))
        svc_out = os.path.join(self.tmp.name, "svc2")
        with open(svc_out, "w") as o:
            service = subprocess.Popen([TAVRIND, "--port", await_line(sim_out), "--address",
                                        self.address, "--instance", "second"], stdout=o)
        self.addCleanup(lambda: service.poll() is None and (service.kill(), service.wait(5)))
        name = await_line(svc_out)
        self.assertEqual(name, "org.tavrin.Box.second")
        image = os.path.join(self.tmp.name, "big.bin")
        with open(image, "wb") as f:
            f.write(os.urandom(2 * 1024 * 1024))
        monitor = subprocess.Popen(["dbus-monitor", "--address", self.address,
                                    f"type='signal',interface='{IFACE}',member='FirmwareProgress'"],
                                   stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (monitor.terminate(), monitor.communicate(timeout=5)))
        time.sleep(0.3)  # dbus-monitor registers its match
        stager = subprocess.Popen([sys.executable, __file__, "--role", "stage", self.address,
                                   name, image], stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.end_client, stager)
        for line in monitor.stdout:
            if "member=FirmwareProgress" in line:
                break
        service.terminate()
        self.assertEqual(service.wait(30), 0)
        self.assertNotEqual(stager.stdout.readline().strip(), "staged")

    def test_session_notices_reach_streams_and_signals(self):
        monitor = subprocess.Popen(["dbus-monitor", "--address", self.address,
                                    f"type='signal',interface='{IFACE}'"],
                                   stdout=subprocess.PIPE, text=True)
        notices = open_stream(self.box, "SessionNotices")
        self.box.obj.Lock(4, 1, 9, 0, False)
        time.sleep(0.3)  # dbus-monitor registers its match
        self.sim.send_signal(signal.SIGUSR1)  # the box restarts
        events = set()
        for _d, payload in read_records(notices, 2, 10, 10):
            events.add(NOTICE.unpack_from(payload)[0])
            if 4 in events:
                break
        self.assertIn(3, events)  # restart detected
        self.assertIn(4, events)  # state restored
        notices.close()
        self.assertIn((4, 1, 9, 0, 0), self.box.locks())
        monitor.terminate()
        out = monitor.communicate(timeout=5)[0]
        self.assertIn("member=SessionNotice", out)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--role":
        client_role(sys.argv[2:])
        sys.exit(0)
    SIM, TAVRIND = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])
