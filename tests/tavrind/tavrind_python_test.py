#!/usr/bin/python3
"""tavrin.connect(): the Python package reaching a box held by tavrind.

usage: tavrind_python_test.py TAVRIN_SIM TAVRIND PYTHON_PACKAGE_DIR
with TAVRIN_LIBRARY naming the library. Runs under Debian's /usr/bin/python3
(python3-dbus)."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

SIM, TAVRIND, PACKAGE = sys.argv[1:4]
sys.path.insert(0, PACKAGE)
import tavrin  # noqa: E402


def await_line(path, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(path) as f:
            line = f.readline().strip()
        if line:
            return line
        time.sleep(0.02)
    raise AssertionError(f"nothing printed to {path}")


class ConnectTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.procs = []

        def spawn(argv, name):
            out = os.path.join(cls.tmp.name, name)
            with open(out, "w") as o:
                cls.procs.append(subprocess.Popen(argv, stdout=o))
            return await_line(out)

        cls.address = spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], "bus")
        cls.port = spawn([SIM, "--press-every", "20"], "sim")
        cls.name = spawn([TAVRIND, "--port", cls.port, "--address", cls.address], "svc")

    @classmethod
    def tearDownClass(cls):
        for p in reversed(cls.procs):
            p.terminate()
            p.wait(5)
        cls.tmp.cleanup()

    def connect(self):
        box = tavrin.connect(port=self.port, address=self.address)
        self.addCleanup(box.close)
        return box

    def test_finds_the_service_by_port_and_not_for_another_port(self):
        self.assertEqual(self.connect().query_version().name, "tavrin-sim")
        with self.assertRaises(tavrin.ServiceNotFound):
            tavrin.connect(port="/dev/null", address=self.address)

    def test_input_events_iterate_edges_while_another_connection_presses(self):
        watcher, presser = self.connect(), self.connect()
        seen = set()
        with watcher.input_events() as events:
            presser.press(tavrin.Usage.key(4))
            presser.soft_release(tavrin.Usage.key(4))
            deadline = time.monotonic() + 5
            while len(seen) < 2 and time.monotonic() < deadline:
                event = events.recv(timeout=1)
                if event is not None and event.kind != tavrin.InputKind.MOTION:
                    seen.add((event.kind, event.usage))
            self.assertEqual(events.dropped, 0)
        self.assertEqual(seen, {(tavrin.InputKind.PRESS, tavrin.Usage.button(0)),
                                (tavrin.InputKind.RELEASE, tavrin.Usage.button(0))})

    def test_a_scoped_lock_ends_with_its_connection_and_an_unscoped_one_stays(self):
        observer = self.connect()
        observer.reset()
        holder = tavrin.connect(port=self.port, address=self.address)
        holder.lock(tavrin.Usage.key(4), scoped=True)
        holder.lock(tavrin.Usage.key(5))
        self.assertEqual(len(observer.query_locks().entries), 2)
        holder.close()
        deadline = time.monotonic() + 5
        while len(observer.query_locks().entries) != 1 and time.monotonic() < deadline:
            pass
        (entry,) = observer.query_locks().entries
        self.assertEqual((entry.target.usage, entry.scale), (tavrin.Usage.key(5), 0))

    def test_refusals_raise_the_library_exceptions(self):
        box = self.connect()
        with self.assertRaises(tavrin.LockScaleRangeError) as caught:
            box.scale(tavrin.Axis.X, 300)
        self.assertIn("lock scale 300", caught.exception.message)
        with self.assertRaises(tavrin.InvalidArgumentError):
            box.press(tavrin.Usage(tavrin.UsageClass.BUTTON, 300))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
