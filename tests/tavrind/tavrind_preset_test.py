#!/usr/bin/python3
"""tavrind --preset: the preset for the box is applied when the service
opens it, after an unplug and after a box restart (read back from the
simulated box each time), and a preset with a problem changes nothing and
names its line.

usage: tavrind_preset_test.py TAVRIN_SIM TAVRIN_SIM_USB TAVRIND
The unplug and restart run under umockdev-wrapper with tavrin-sim-usb,
which serves box SIM0001 at /dev/ttyACM0 and replugs it as /dev/ttyACM1.
Runs under Debian's /usr/bin/python3 (python3-dbus)."""
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import dbus

IFACE = "org.tavrin.Box1"

MINE = """\
serial = "SIM0001"
apply_patches = true

[options]
imperfect_clones = true
spread = 3

[[lock]]
target = "key:4"

[[lock]]
target = "x"
direction = "positive"
scale = -50

[[transform]]
op = "swap"
source = "x"
dest = "y"

[[rewrite]]
class = "hid-in"
id = 1
match = "01"
mask = "ff"
action = "drop"

[[patch]]
section = 1
param1 = 2
data = "05 01"
"""

FOR_ANY = 'serial = "any"\n[options]\nspread = 5\n[[lock]]\ntarget = "key:9"\n'
FOR_OTHER = 'serial = "OTHER"\n[options]\nspread = 9\n'

BAD = """\
serial = "any"
[options]
spread = 7

[[lock]]
target = "key:5"

[[lock]]
target = "button:1"
direction = "sideways"
"""

EXPECTED_LOCKS = [(0, 0, 0, 0, 1, -50), (4, 1, 4, 0, 0, 0)]


def await_line(path, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(path) as f:
            line = f.readline().strip()
        if line:
            return line
        time.sleep(0.02)
    raise AssertionError(f"nothing printed to {path}")


def connect(address, name):
    bus = dbus.bus.BusConnection(address)
    path = "/org/tavrin/Box/" + name.rsplit(".", 1)[1]
    return dbus.Interface(bus.get_object(name, path), IFACE)


def held(box):
    """What the box holds, read back from it."""
    return {
        "spread": int(box.Options()["spread"]),
        "locks": sorted(tuple(map(int, e)) for e in box.Locks()),
        "transforms": [tuple(map(int, e)) for e in box.Transforms()[1]],
        "rewrites": [tuple(map(int, e)) for e in box.Rewrites()],
        "patches": [tuple(map(int, e)) for e in box.Patches()],
    }


WANTED = {
    "spread": 3,
    "locks": EXPECTED_LOCKS,
    "transforms": [(1, 0, 0, 0, 1, 0, 0)],
    "rewrites": [(4, 1, 0, 1)],
    "patches": [(1, 2, 0, 0)],
}


def inside(address, tavrind, presets):
    """Run inside the umockdev testbed: the service on /dev/ttyACM0 with the
    preset directory; prints what the box holds at each stage."""
    err = os.path.join(presets, "service.err")
    out = os.path.join(presets, "service.out")
    with open(out, "w") as o, open(err, "w") as e:
        service = subprocess.Popen([tavrind, "--port", "/dev/ttyACM0", "--address", address,
                                    "--preset", presets], stdout=o, stderr=e)
    try:
        box = connect(address, await_line(out))
        notices = socket.socket(fileno=box.SessionNotices().take())
        print("start", held(box) == WANTED, held(box), flush=True)
        notices.settimeout(10)
        seen = []
        for stage in ("unplug", "restart"):
            # Until the session is restored after the stage's notices.
            while True:
                event = notices.recv(64)[24]
                seen.append(event)
                if event == 4 and (stage == "unplug" and 2 in seen or 3 in seen):
                    break
            # The service sends the preset's settings and patches on the
            # same notice: wait for them to land.
            deadline = time.monotonic() + 5
            while held(box) != WANTED and time.monotonic() < deadline:
                time.sleep(0.02)
            print(stage, held(box) == WANTED, held(box), flush=True)
    finally:
        service.terminate()
        service.wait(5)


class PresetTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        bus_out = os.path.join(cls.tmp.name, "bus")
        with open(bus_out, "w") as o:
            cls.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                        "--print-address=1"], stdout=o)
        cls.address = await_line(bus_out)

    @classmethod
    def tearDownClass(cls):
        cls.bus.terminate()
        cls.bus.wait(5)
        cls.tmp.cleanup()

    def write(self, directory, files):
        os.makedirs(directory, exist_ok=True)
        for name, text in files.items():
            with open(os.path.join(directory, name), "w") as f:
                f.write(text)

    def test_preset_applied_at_start_after_an_unplug_and_after_a_restart(self):
        presets = os.path.join(self.tmp.name, "presets")
        # The file naming the box wins over the one for any box; the one
        # for another box is not applied.
        self.write(presets, {"any.toml": FOR_ANY, "mine.toml": MINE, "other.toml": FOR_OTHER})
        run = subprocess.run(
            ["umockdev-wrapper", SIM_USB, "--unplug-at", "1500", "--replug-at", "2500",
             "--restart-at", "5000", "--", sys.executable, __file__, "--inside", self.address,
             TAVRIND, presets], capture_output=True, text=True, timeout=60)
        stages = {line.split()[0]: line for line in run.stdout.splitlines()}
        for stage in ("start", "unplug", "restart"):
            self.assertIn(stage, stages, run.stdout + run.stderr)
            self.assertTrue(stages[stage].startswith(stage + " True"), stages[stage])
        with open(os.path.join(presets, "service.err")) as f:
            self.assertIn("applied preset " + os.path.join(presets, "mine.toml"), f.read())

    def test_a_bad_preset_changes_nothing_and_names_its_line(self):
        presets = os.path.join(self.tmp.name, "bad")
        self.write(presets, {"bad.toml": BAD})
        sim_out = os.path.join(self.tmp.name, "sim")
        with open(sim_out, "w") as o:
            sim = subprocess.Popen([SIM], stdout=o)
        self.addCleanup(lambda: (sim.terminate(), sim.wait(5)))
        port = await_line(sim_out)
        out = os.path.join(self.tmp.name, "svc")
        err = os.path.join(self.tmp.name, "svc.err")
        with open(out, "w") as o, open(err, "w") as e:
            service = subprocess.Popen([TAVRIND, "--port", port, "--address", self.address,
                                        "--preset", os.path.join(presets, "bad.toml")],
                                       stdout=o, stderr=e)
        self.addCleanup(lambda: (service.terminate(), service.wait(5)))
        box = connect(self.address, await_line(out))
        with open(err) as f:
            problems = f.read()
        self.assertIn("bad.toml:10: direction 'sideways' is not a direction", problems)
        now = held(box)
        self.assertNotEqual(now["spread"], 7)
        self.assertEqual(now["locks"], [])

    def test_a_preset_for_another_box_is_refused_through_the_service(self):
        sim_out = os.path.join(self.tmp.name, "sim-other")
        with open(sim_out, "w") as o:
            sim = subprocess.Popen([SIM], stdout=o)
        self.addCleanup(lambda: (sim.terminate(), sim.wait(5)))
        port = await_line(sim_out)
        out = os.path.join(self.tmp.name, "svc-other")
        with open(out, "w") as o:
            service = subprocess.Popen([TAVRIND, "--port", port, "--address", self.address],
                                       stdout=o, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (service.terminate(), service.wait(5)))
        box = connect(self.address, await_line(out))
        before = held(box)
        with self.assertRaises(dbus.exceptions.DBusException) as caught:
            box.ApplyPreset(FOR_OTHER, False)
        self.assertTrue(caught.exception.get_dbus_name().endswith("InvalidArgument"),
                        caught.exception.get_dbus_name())
        self.assertIn("the preset is for box OTHER", caught.exception.get_dbus_message())
        self.assertEqual(held(box), before)
        self.assertNotEqual(before["spread"], 9)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--inside":
        inside(*sys.argv[2:5])
        sys.exit(0)
    SIM, SIM_USB, TAVRIND = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0], "-v"])
