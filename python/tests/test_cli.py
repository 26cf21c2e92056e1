"""python3 -m tavrin: info as tavrinctl prints it, flash with its progress,
and the exit codes."""
from __future__ import annotations

import contextlib
import io
import json
import os
import pty
import re
import signal
import subprocess
import sys
import tempfile
import unittest

from .support import SimBox, required_env

PACKAGE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def helper(*args: str, **kw) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, "-m", "tavrin", *args], cwd=PACKAGE_DIR,
                          capture_output=True, text=True, timeout=30, **kw)


def helper_in_process(*args: str) -> tuple[int, str, str]:
    """The helper's main() in this process: its exit code, stdout and stderr."""
    from tavrin.__main__ import main

    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            code = main(list(args))
        except SystemExit as e:
            code = e.code
    return code, out.getvalue(), err.getvalue()


class MissingLibrary(unittest.TestCase):
    def test_says_what_to_set_in_one_line(self) -> None:
        env = dict(os.environ, TAVRIN_LIBRARY="/nonexistent/libtavrin.so.9")
        result = helper("info", env=env)
        self.assertEqual(result.returncode, 1)
        self.assertNotIn("Traceback", result.stderr)
        self.assertIn("cannot load libtavrin (set TAVRIN_LIBRARY to the library's path)",
                      result.stderr)
        self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)


class Info(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.sim = SimBox("--name", "cli box")

    @classmethod
    def tearDownClass(cls) -> None:
        cls.sim.stop()

    def test_prints_what_tavrinctl_prints(self) -> None:
        ours = helper("--port", self.sim.port, "info")
        self.assertEqual(ours.returncode, 0, ours.stderr)
        self.assertRegex(ours.stdout, r"(?m)^  firmware version bytes +\d+\.\d+\.\d+$")
        self.assertRegex(ours.stdout, r"(?m)^  box name +cli box$")
        tavrinctl = required_env("TAVRINCTL")
        theirs = subprocess.run([tavrinctl, "--port", self.sim.port, "info"],
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(theirs.returncode, 0, theirs.stderr)
        self.assertEqual(ours.stdout, theirs.stdout)

    def test_json_matches_tavrinctl_s(self) -> None:
        code, out, err = helper_in_process("--port", self.sim.port, "--json", "info")
        self.assertEqual(code, 0, err)
        doc = json.loads(out)
        self.assertEqual(doc["version"]["name"], "cli box")
        theirs = subprocess.run([required_env("TAVRINCTL"), "--port", self.sim.port, "--json",
                                 "info"], capture_output=True, text=True, timeout=30)
        self.assertEqual(doc, json.loads(theirs.stdout))

    def test_failures_and_their_exit_codes(self) -> None:
        cases = [
            (["--port", "/dev/no-such-box", "info"], 1, "opening the box: .*TAVRIN_ERR_IO"),
            (["--id", "no-such-box", "info"], 3, "TAVRIN_ERR_NOT_FOUND"),
            (["--port", "a", "--id", "b", "info"], 2, "not allowed with argument --port"),
            (["--port", self.sim.port, "frobnicate"], 2, "invalid choice: 'frobnicate'"),
            ([], 2, "required: COMMAND"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                got, out, err = helper_in_process(*args)
                self.assertEqual(got, code, err)
                self.assertRegex(err, message)
                self.assertEqual(out, "")

    def test_a_box_of_another_protocol_exits_4(self) -> None:
        with SimBox("--proto", "7") as old:
            code, _, err = helper_in_process("--port", old.port, "info")
        self.assertEqual(code, 4)
        self.assertIn("speaks protocol 7", err)


class Flash(unittest.TestCase):
    def setUp(self) -> None:
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.image = os.path.join(tmp.name, "image.bin")
        with open(self.image, "wb") as f:
            f.write(os.urandom(20000))

    def test_one_progress_line_per_window_when_not_a_terminal(self) -> None:
        with SimBox() as sim:
            run = helper("--port", sim.port, "flash", self.image)
        self.assertEqual(run.returncode, 0, run.stderr)
        # 40 chunks in windows of 16: three acknowledged windows.
        progress = re.findall(r"(?m)^sent (\d+) of 20000 bytes", run.stdout)
        self.assertEqual(len(progress), 3, run.stdout)
        self.assertEqual(progress[-1], "20000")
        self.assertIn("staged 20000 bytes on chip 0\n", run.stdout)

    def test_a_bar_redrawn_in_place_on_a_terminal(self) -> None:
        with SimBox() as sim:
            master, slave = pty.openpty()
            process = subprocess.Popen([sys.executable, "-m", "tavrin", "--port", sim.port,
                                        "flash", self.image], cwd=PACKAGE_DIR, stdout=slave,
                                       stderr=subprocess.PIPE)
            os.close(slave)
            output = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the terminal hung up: the helper has ended
                    break
                if not chunk:
                    break
                output += chunk
            os.close(master)
            self.assertEqual(process.wait(timeout=30), 0, process.stderr.read())
            process.stderr.close()
        text = output.decode()
        self.assertIn("\r[" + "#" * 30 + "] 100.0%", text)
        self.assertNotIn("\nsent ", text)

    def test_a_refused_image_exits_5(self) -> None:
        with SimBox("--fw-corrupt-byte", "100") as sim:
            code, _, err = helper_in_process("--port", sim.port, "flash", self.image)
        self.assertEqual(code, 5, err)
        self.assertIn("flashing:", err)

    def test_ctrl_c_cancels_the_transfer_on_the_box(self) -> None:
        with open(self.image, "wb") as f:
            f.write(os.urandom(1 << 20))
        with SimBox("--pace") as sim:
            process = subprocess.Popen([sys.executable, "-m", "tavrin", "--port", sim.port,
                                        "flash", self.image], cwd=PACKAGE_DIR,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       text=True)
            first = process.stdout.readline()  # "flashing ..."
            second = process.stdout.readline()  # the first acknowledged window
            self.assertTrue(first.startswith("flashing"), first)
            self.assertTrue(second.startswith("sent "), second)
            process.send_signal(signal.SIGINT)
            _, err = process.communicate(timeout=30)
            self.assertEqual(process.returncode, 130, err)
            self.assertIn("cancelled; nothing was staged", err)
            # The box took the cancel: a new staging goes through at once.
            with open(self.image, "wb") as f:
                f.write(os.urandom(20000))
            again = helper("--port", sim.port, "flash", self.image)
            self.assertEqual(again.returncode, 0, again.stderr)


if __name__ == "__main__":
    unittest.main()
