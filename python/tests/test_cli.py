"""python3 -m tavrin: info as tavrinctl prints it, flash with its progress,
list, failures in the user's words, and the exit codes."""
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
from time import monotonic
from unittest import mock

import tavrin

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
        self.assertRegex(ours.stdout, r"(?m)^  firmware version +\d+\.\d+\.\d+$")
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
            (["--port", "/dev/no-such-box", "info"], 1,
             r"^tavrin: there is no port /dev/no-such-box; is the box plugged in\?.*\n"
             r"tavrin:   io error: /dev/no-such-box does not exist.*\(TAVRIN_ERR_IO\)\n$"),
            (["--id", "no-such-box", "info"], 3,
             r"^tavrin: no attached box has the id no-such-box .*\n"
             r"tavrin:   .*\(TAVRIN_ERR_NOT_FOUND\)\n$"),
            (["--port", "/dev/null", "info"], 1,
             r"^tavrin: cannot open /dev/null\n.*\(TAVRIN_ERR_IO\)"),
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

    def test_a_missing_port_ends_with_tavrinctl_s_exit_code(self) -> None:
        tavrinctl = required_env("TAVRINCTL")
        for command in ("info", "list"):
            with self.subTest(command=command):
                theirs = subprocess.run([tavrinctl, "--port", "/dev/no-such-box", command],
                                        capture_output=True, text=True, timeout=30)
                ours, _, err = helper_in_process("--port", "/dev/no-such-box", command)
                self.assertEqual(ours, theirs.returncode, (err, theirs.stderr))

    def test_a_box_of_another_protocol_exits_4(self) -> None:
        with SimBox("--proto", "7") as old:
            code, _, err = helper_in_process("--port", old.port, "info")
        self.assertEqual(code, 4)
        self.assertIn("speaks protocol version 7; this library speaks 9", err)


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
        self.assertRegex(err, r"^tavrin: the box refused the firmware image for chip 0\n"
                              r"tavrin:   finishing the transfer failed: .*"
                              r"\(TAVRIN_ERR_UPDATE_FAILED\)\n$")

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


def session_count(sim: SimBox) -> int:
    """How many sessions the box has seen: each starts its frames' sequence
    numbers at 1."""
    return sum(1 for frame in sim.received_frames() if " seq=1 " in frame)


class ExitCodes(unittest.TestCase):
    def test_help_lists_the_table_the_module_uses(self) -> None:
        from tavrin import _words

        run = helper("--help")
        self.assertEqual(run.returncode, 0, run.stderr)
        listed = dict(re.findall(r"(?m)^  (\d+) +(.+)$", run.stdout.split("exit codes")[1]))
        used = {getattr(_words, name): name for name in dir(_words) if name.startswith("EXIT_")}
        self.assertEqual(sorted(int(code) for code in listed), sorted(used))


class BadFiles(unittest.TestCase):
    """A file flash cannot use ends it with exit 2 and one line naming the
    file and the reason, before the box is opened."""

    def setUp(self) -> None:
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name

    def path(self, name: str) -> str:
        return os.path.join(self.dir, name)

    def test_each_unusable_file_is_named_with_its_reason(self) -> None:
        open(self.path("empty.bin"), "wb").close()
        with open(self.path("huge.bin"), "wb") as f:
            f.truncate((64 << 20) + 1)  # sparse: no disk space taken
        os.mkfifo(self.path("fifo"))
        cases = [
            (self.path("missing.bin"), "cannot be read: no such file or directory"),
            (self.dir, "is a directory, not a firmware image"),
            ("/dev/zero", "is not a regular file (a device or pipe has no end to read to)"),
            (self.path("fifo"),
             "is not a regular file (a device or pipe has no end to read to)"),
            (self.path("empty.bin"), "is empty; there is nothing to flash"),
            (self.path("huge.bin"),
             "67108865 bytes is more than a firmware slot holds (67108864 bytes, 64 MiB)"),
        ]
        with SimBox(frame_log=True) as sim:
            for path, reason in cases:
                with self.subTest(path=path):
                    run = helper("--port", sim.port, "flash", path)
                    self.assertEqual(run.returncode, 2, run.stderr)
                    self.assertEqual(run.stdout, "")
                    self.assertEqual(run.stderr.splitlines(), [f"tavrin: {path}: {reason}"])
            # Nothing opened the box: the first session it sees is this one.
            with tavrin.open(sim.port) as device:
                device.query_version()
            self.assertEqual(session_count(sim), 1, sim.received_frames())


class UnusualInput(unittest.TestCase):
    def test_an_id_that_is_not_utf8_is_a_bad_argument(self) -> None:
        run = subprocess.run([sys.executable, "-m", "tavrin", "--id", b"box\xff", "info"],
                             cwd=PACKAGE_DIR, capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertNotIn(b"Traceback", run.stderr)
        self.assertTrue(run.stderr.startswith(b"tavrin: --id box\xff: not valid UTF-8\n"),
                        run.stderr)
        self.assertIn(b"id is not valid UTF-8 (TAVRIN_ERR_INVALID_ARGUMENT)", run.stderr)

    def test_ctrl_c_while_opening_exits_130_without_a_traceback(self) -> None:
        # A pty where nothing answers: the handshake's version queries wait.
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        process = subprocess.Popen([sys.executable, "-m", "tavrin", "--port",
                                    os.ttyname(slave), "info"], cwd=PACKAGE_DIR,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        os.read(master, 64)  # the first version query: the helper is opening the box
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 130, err)
        self.assertEqual(err, "tavrin: interrupted\n")
        self.assertEqual(out, "")

    def test_errors_are_json_on_stderr_under_json(self) -> None:
        code, out, err = helper_in_process("--json", "--port", "/dev/no-such-box", "info")
        self.assertEqual(code, 1)
        self.assertEqual(out, "")
        doc = json.loads(err)
        self.assertEqual(doc["status"], "TAVRIN_ERR_IO")
        self.assertEqual(doc["exit_code"], 1)
        self.assertIn("there is no port /dev/no-such-box", doc["error"])
        self.assertIn("does not exist", doc["message"])


class Listing(unittest.TestCase):
    def test_no_box_exits_3(self) -> None:
        if tavrin.find_ports():
            self.skipTest("a box is attached to this machine")
        code, out, err = helper_in_process("list")
        self.assertEqual((code, out), (3, ""))
        self.assertIn("no box found", err)

    def test_the_box_on_a_port_is_listed_alone(self) -> None:
        with SimBox("--name", "listed", "--mac", "02:00:00:00:00:07") as sim:
            code, out, err = helper_in_process("--port", sim.port, "list")
            self.assertEqual(code, 0, err)
            self.assertRegex(out, rf"^{re.escape(sim.port)}  -  listed  firmware \d+\.\d+\.\d+"
                                  r"  protocol 9\n$")
            code, out, err = helper_in_process("--json", "--port", sim.port, "list")
            self.assertEqual(code, 0, err)
            doc = json.loads(out)
            self.assertEqual((doc["path"], doc["name"], doc["mac"], doc["protocol"]),
                             (sim.port, "listed", "02:00:00:00:00:07", 9))

    def test_a_missing_port_exits_1_and_an_unknown_id_3(self) -> None:
        for args, code in ((["--port", "/dev/no-such-box", "list"], 1),
                           (["--id", "no-such-box", "list"], 3)):
            with self.subTest(args=args):
                got, out, err = helper_in_process(*args)
                self.assertEqual((got, out), (code, ""), err)


class BoxLostDuringInfo(unittest.TestCase):
    """A box that stops answering or goes away once open: info prints what
    it read, and its exit code says which."""

    def info_with(self, sim: SimBox, lose) -> tuple[int, str, str]:
        device = tavrin.open(sim.port)
        self.addCleanup(device.close)
        lose(sim)
        with mock.patch.object(tavrin, "open", return_value=device):
            return helper_in_process("--port", sim.port, "info")

    def test_stopped_answering_exits_6(self) -> None:
        with SimBox() as sim:
            code, out, err = self.info_with(sim, SimBox.pause)
            sim.resume()
        self.assertEqual(code, 6, err)
        self.assertIn("(not read: ", out)
        self.assertRegex(err, r"^tavrin: the box stopped answering: some values could not be "
                              r"read\ntavrin:   .*\(TAVRIN_ERR_TIMEOUT\)\n$")

    def test_gone_exits_7(self) -> None:
        with SimBox() as sim:
            code, _, err = self.info_with(sim, SimBox.stop)
        self.assertEqual(code, 7, err)
        self.assertRegex(err, r"^tavrin: the box went away: some values could not be read\n"
                              r"tavrin:   io error: .*\(TAVRIN_ERR_IO\)\n$")


class BoxLostDuringFlash(unittest.TestCase):
    """The box goes away while flash waits for its answer to the last
    window (lost on purpose: the library would wait 20 s for it)."""

    # Well under that 20 s answer wait, and generous for a busy machine.
    PROMPTLY = 8.0

    def flash_until_gone(self, *options: str) -> tuple[int, str, str, float]:
        """Flashes, ends the simulator once the last chunk has arrived, and
        returns the exit code, stdout, stderr and the seconds from the
        loss to the end."""
        with tempfile.NamedTemporaryFile() as image:
            image.write(os.urandom(20000))  # 40 chunks, 0 to 39
            image.flush()
            with SimBox("--fw-lose-chunk", "39", frame_log=True) as sim:
                process = subprocess.Popen([sys.executable, "-m", "tavrin", *options, "--port",
                                            sim.port, "flash", image.name], cwd=PACKAGE_DIR,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           text=True)
                self.addCleanup(process.kill)
                sim.wait_for_frame(r"^rx type=23 [^:]*: 01 00 27 00 ")  # chunk 39, chip 0
                unplugged = monotonic()
                sim.stop()
                out, err = process.communicate(timeout=30)
                return process.returncode, out, err, monotonic() - unplugged

    def test_gone_exits_7_without_waiting_for_the_answer(self) -> None:
        code, out, err, took = self.flash_until_gone()
        self.assertEqual(code, 7, err)
        self.assertLess(took, self.PROMPTLY)
        self.assertIn("sent 16128 of 20000 bytes", out)
        self.assertNotIn("staged", out)
        self.assertRegex(err, r"^tavrin: the box went away while staging the firmware; plug it "
                              r"back in, cancel the update with abort_update\(0\) and flash "
                              r"again\ntavrin:   .*\(TAVRIN_ERR_DISCONNECTED\)\n$")

    def test_gone_is_one_json_document_under_json(self) -> None:
        code, _, err, took = self.flash_until_gone("--json")
        self.assertEqual(code, 7, err)
        self.assertLess(took, self.PROMPTLY)
        doc = json.loads(err)
        self.assertEqual((doc["exit_code"], doc["status"]), (7, "TAVRIN_ERR_DISCONNECTED"))
        self.assertIn("the box went away while staging the firmware", doc["error"])


class FlashFailures(unittest.TestCase):
    """How a failing step ends flash: the exit code and the user's words,
    the library's message kept underneath."""

    class Box:
        def __init__(self, error: tavrin.TavrinError) -> None:
            self.error = error

        def __enter__(self):
            return self

        def __exit__(self, *exc: object) -> None:
            pass

        def stage_firmware(self, image: bytes, target: int, progress, *,
                           give_up_when_gone: bool = False) -> None:
            raise self.error

    def test_each_failure_has_its_exit_code(self) -> None:
        S = tavrin.Status
        cases = [
            (tavrin.UpdateFailedError(S.ERR_UPDATE_FAILED, "finishing the transfer failed: x"),
             5, "the box refused the firmware image for chip 1"),
            (tavrin.TavrinTimeoutError(S.ERR_TIMEOUT, "timeout"), 6,
             "the box stopped answering while staging the firmware"),
            (tavrin.TransportError(S.ERR_IO, "io error: gone"), 7,
             "the box went away while staging the firmware"),
            (tavrin.DisconnectedError(S.ERR_DISCONNECTED, "disconnected"), 7,
             "the box went away"),
        ]
        with tempfile.NamedTemporaryFile() as image:
            image.write(b"firmware")
            image.flush()
            for error, code, sentence in cases:
                with self.subTest(error=type(error).__name__), \
                        mock.patch.object(tavrin, "open", return_value=self.Box(error)):
                    got, _, err = helper_in_process("flash", image.name, "--target", "1")
                    self.assertEqual(got, code, err)
                    lines = err.splitlines()
                    self.assertTrue(lines[0].startswith(f"tavrin: {sentence}"), err)
                    self.assertEqual(lines[1], f"tavrin:   {error.message} ({error.name})")


if __name__ == "__main__":
    unittest.main()
