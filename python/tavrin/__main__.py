"""python3 -m tavrin: a small command-line helper over the package.

    python3 -m tavrin [--port PATH | --id ID] [--json] info
    python3 -m tavrin [--port PATH | --id ID] flash FILE [--target 0|1] [--activate]
    python3 -m tavrin [--port PATH | --id ID] [--json] list

info prints what the box reports about itself, the device it clones, its
capabilities, health and rate, labelled as tavrinctl info labels them.
flash stages a firmware image with a progress bar (one line per window
when stdout is not a terminal); Ctrl-C cancels the transfer on the box,
and a box that goes away ends it at once with exit 7.
list prints the boxes that answer (only the one named with --port or --id).

Exit codes (tavrinctl's table): 0 done, 1 failed otherwise, 2 bad argument
or unusable file, 3 no box found, 4 the box speaks another protocol
version, 5 the box refused a step, 6 the box stopped answering, 7 the box
went away, 130 interrupted.
"""
from __future__ import annotations

import argparse
import json
import os
import stat
import sys
import time
from typing import Callable, NoReturn, Optional, Sequence, TypeVar

import tavrin

from . import _words as words
from ._report import Section, print_json, print_text
from ._words import (
    EXIT_DISCONNECTED,
    EXIT_FAILURE,
    EXIT_INTERRUPTED,
    EXIT_NOT_FOUND,
    EXIT_OK,
    EXIT_USAGE,
    Problem,
    say,
)

T = TypeVar("T")

# The largest firmware image flash takes: what a chip's slot holds.
MAX_IMAGE_BYTES = 64 << 20


class Stop(Exception):
    """Ends the command with a problem already put in the user's words."""

    def __init__(self, problem: Problem) -> None:
        super().__init__(problem.sentence)
        self.problem = problem


def open_target(args: argparse.Namespace) -> tavrin.Device:
    """The box the arguments name; Stop when it cannot be opened."""
    try:
        return tavrin.open(path=args.port, id=args.id)
    except tavrin.TavrinError as e:
        raise Stop(words.opening(args.port, args.id, e)) from None


# ---- info ----


def read_section(key: str, title: str, query: Callable[[], T],
                 fill: Callable[[Section, T], None],
                 failures: list[tavrin.TavrinError]) -> Section:
    """The section filled from query; a failure is noted in the section
    and added to failures."""
    section = Section(key, title)
    try:
        fill(section, query())
    except tavrin.TavrinError as e:
        section.error = e.message
        failures.append(e)
    return section


def fill_version(s: Section, v: tavrin.Version) -> None:
    (s.text("name", "box name", v.name)
     .text("firmware", "firmware version", v.firmware_text)
     .number("protocol", "protocol version", v.proto)
     .text("mac", "MAC address", v.mac_text))


def kind_name(kind: int) -> str:
    return {tavrin.DeviceKind.KEYBOARD: "keyboard", tavrin.DeviceKind.MOUSE: "mouse"}.get(
        kind, "other")


def set_bits(flags: list[object]) -> list[int]:
    """The numbers of the flags that are set, as tavrinctl lists them."""
    return [i for i, flag in enumerate(flags) if flag]


def fill_device_info(s: Section, d: tavrin.DeviceInfo) -> None:
    (s.text("kind", "kind of device cloned", kind_name(d.kind))
     .text("name", "name of the cloned device", d.name)
     .text("ids", "identification bytes", " ".join(f"{b:02x}" for b in d.ids))
     .raw_flag("flag0", "first flag", d.flag0)
     .raw_flag("flag1", "second flag", d.flag1))


def fill_caps(s: Section, c: tavrin.Caps) -> None:
    (s.number("buttons", "buttons of the cloned device", c.buttons)
     .number("interfaces", "USB interfaces of the clone (0: none presented)", c.interfaces)
     .flag("has_mouse", "has a pointer", c.has_mouse)
     .flag("has_keyboard", "has a keyboard", c.has_keyboard)
     .flag("composite", "composite clone (2 or more interfaces)", c.is_composite)
     .raw_list("pointer_flags", "pointer flags set (byte 2 bits)",
               set_bits([getattr(c, f"pointer_flag{bit}") for bit in range(5)]))
     .raw_number("keyboard_value", "keyboard value", c.keyboard_value)
     .raw_list("keyboard_flags", "keyboard flags set (byte 5 bits)",
               set_bits([getattr(c, f"keyboard_flag{bit}") for bit in range(4)]))
     .raw_list("extra_flags", "further flags set (byte 6 bits)",
               set_bits([c.extra_flag0, c.extra_flag1])))


def fill_health(s: Section, h: tavrin.Health) -> None:
    s.raw_list("flags", "health flags set", set_bits(list(h.flags)))


def fill_rate(s: Section, r: tavrin.Rate) -> None:
    hz = r.native_hz
    (s.number("native_interval_us", "native report interval", r.native_interval_us, "µs")
     .optional_number("native_hz", "native report rate",
                      None if hz is None else int(hz + 0.5), "Hz")
     .raw_number("value2", "second value", r.value2)
     .raw_list("flags", "flags set", set_bits([r.flag0, r.flag1])))


def run_info(args: argparse.Namespace) -> int:
    failures: list[tavrin.TavrinError] = []
    with open_target(args) as device:
        sections = [
            read_section("version", "Box", device.query_version, fill_version, failures),
            read_section("clone", "Cloned device", device.device_info, fill_device_info,
                         failures),
            read_section("caps", "Capabilities", device.caps, fill_caps, failures),
            read_section("health", "Health", device.query_health, fill_health, failures),
            read_section("rate", "Report rate", device.query_rate, fill_rate, failures),
        ]
    (print_json if args.json else print_text)(sections, sys.stdout)
    sys.stdout.flush()
    if failures:
        raise Stop(words.reading(failures[0]))
    return EXIT_OK


# ---- list ----


def normalised_id(text: str) -> str:
    """An id's letters and digits in lower case, as the library compares ids."""
    return "".join(c for c in text.lower() if c.isalnum())


def has_id(box: tavrin.BoxInfo, box_id: str) -> bool:
    want = normalised_id(box_id)
    if normalised_id(box.version.mac_text) == want:
        return True
    serial = box.port.serial
    return serial is not None and serial.lower() in (box_id.lower(), want)


def box_on_port(port: str) -> tavrin.BoxInfo:
    """The list entry of the box on port, asked directly (a port the scan
    does not list, such as the simulator's, works too)."""
    with open_target(argparse.Namespace(port=port, id=None)) as device:
        version = device.query_version()
        try:
            device_info: Optional[tavrin.DeviceInfo] = device.device_info()
        except tavrin.TavrinError:
            device_info = None
    real = os.path.realpath(port)
    scanned = [p for p in tavrin.find_ports() if os.path.realpath(p.path) == real]
    port_info = scanned[0] if scanned else tavrin.PortInfo(port, 0, 0, None)
    return tavrin.BoxInfo(port_info, version, device_info)


def listed_boxes(args: argparse.Namespace) -> list[tavrin.BoxInfo]:
    if args.port is not None:
        return [box_on_port(args.port)]
    boxes = tavrin.list()
    if args.id is not None:
        boxes = [box for box in boxes if has_id(box, args.id)]
        if not boxes:
            raise Stop(Problem(f"no attached box has the id {args.id} (a MAC address or USB "
                               "serial number)", EXIT_NOT_FOUND))
    if not boxes:
        raise Stop(Problem("no box found: is one plugged in? --port PATH asks any serial "
                           "port", EXIT_NOT_FOUND))
    return boxes


def run_list(args: argparse.Namespace) -> int:
    for box in listed_boxes(args):
        v = box.version
        if args.json:
            print(json.dumps({"path": box.port.path, "serial": box.port.serial,
                              "name": v.name, "mac": v.mac_text,
                              "firmware": v.firmware_text, "protocol": v.proto},
                             ensure_ascii=False, separators=(",", ":")))
        else:
            print(f"{box.port.path}  {box.port.serial or '-'}  {v.name}  "
                  f"firmware {v.firmware_text}  protocol {v.proto}")
    return EXIT_OK


# ---- flash ----


def human_bytes(n: float) -> str:
    if n < 1024:
        return f"{n:.0f} B"
    if n < 1024 * 1024:
        return f"{n / 1024:.1f} KiB"
    return f"{n / (1024 * 1024):.1f} MiB"


def clock_text(seconds: float) -> str:
    if not seconds >= 0 or seconds > 359999:
        return "--:--"
    whole = int(seconds + 0.5)
    return f"{whole // 60}:{whole % 60:02d}"


class FlashProgress:
    """On a terminal one bar redrawn in place (bytes, percentage, rate,
    time left); otherwise one plain line per acknowledged window."""

    BAR_WIDTH = 30

    def __init__(self, out, terminal: bool) -> None:
        self.out = out
        self.terminal = terminal
        self.started = time.monotonic()
        self.first: Optional[tuple[float, int]] = None
        self.drawn = False

    def rate(self, sent: int, now: float) -> float:
        # Measured from the first acknowledgement on, so the probation wait
        # and the begin step do not count as transfer time.
        if self.first is None or now <= self.first[0] or sent <= self.first[1]:
            elapsed = now - self.started
            return sent / elapsed if elapsed > 0 else 0.0
        return (sent - self.first[1]) / (now - self.first[0])

    def update(self, sent: int, total: int) -> None:
        now = time.monotonic()
        per_second = self.rate(sent, now)
        if self.first is None:
            self.first = (now, sent)
        share = 1.0 if total == 0 else sent / total
        left = (total - sent) / per_second if per_second > 0 else -1.0
        if self.terminal:
            filled = int(share * self.BAR_WIDTH)
            bar = "#" * filled + "." * (self.BAR_WIDTH - filled)
            self.out.write(f"\r[{bar}] {share * 100:5.1f}%  {human_bytes(sent)} / "
                           f"{human_bytes(total)}  {human_bytes(per_second)}/s  "
                           f"{clock_text(left)} left\x1b[K")
            self.drawn = True
        else:
            self.out.write(f"sent {sent} of {total} bytes ({share * 100:.1f}%), "
                           f"{per_second:.0f} bytes/s, {clock_text(left)} left\n")
        self.out.flush()

    def finish(self) -> None:
        if self.terminal and self.drawn:
            self.out.write("\n")
        self.drawn = False
        self.out.flush()


def stage_with_progress(device: tavrin.Device, image: bytes, target: int,
                        progress: FlashProgress, as_json: bool) -> Optional[tavrin.TavrinError]:
    """Stages the image while following the session's notices: a box that
    goes away ends the wait at once instead of after the step's 20 s
    answer wait. Ctrl-C cancels the transfer on the box. Either way the
    program ends here when a staging step is left running."""
    try:
        device.stage_firmware(image, target, progress.update, give_up_when_gone=True)
    except KeyboardInterrupt:
        progress.finish()
        say("interrupted; cancelling the transfer on the box")
        try:
            device.abort_update(target)
            say("cancelled; nothing was staged")
        except tavrin.TavrinError as e:
            say(f"cancelling failed: {e.message}")
        end_now(EXIT_INTERRUPTED)
    except tavrin.DisconnectedError as e:
        progress.finish()
        if e.abandoned is not None:
            # Nothing is left to cancel on a box that has gone.
            words.report(words.flashing("staging", target, e), as_json)
            end_now(EXIT_DISCONNECTED)
        return e
    except tavrin.TavrinError as e:
        progress.finish()
        return e
    progress.finish()
    return None


def end_now(code: int) -> NoReturn:
    """Ends the program without waiting for a staging step still inside the
    library (its answer wait lasts up to 20 s)."""
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(code)


def unusable(path: str, reason: str) -> Stop:
    return Stop(Problem(f"{path}: {reason}", EXIT_USAGE))


def too_large(path: str, size: int) -> Stop:
    return unusable(path, f"{size} bytes is more than a firmware slot holds "
                          f"({MAX_IMAGE_BYTES} bytes, 64 MiB)")


def read_image(path: str) -> bytes:
    """The firmware image in the file at path; Stop (exit 2) naming the
    file and the reason when it cannot be used, before the box is touched."""
    try:
        info = os.stat(path)
        if stat.S_ISDIR(info.st_mode):
            raise unusable(path, "is a directory, not a firmware image")
        if not stat.S_ISREG(info.st_mode):
            raise unusable(path, "is not a regular file (a device or pipe has no end to "
                                 "read to)")
        if info.st_size > MAX_IMAGE_BYTES:
            raise too_large(path, info.st_size)
        with open(path, "rb") as f:
            image = f.read(MAX_IMAGE_BYTES + 1)
    except OSError as e:
        raise unusable(path, f"cannot be read: {(e.strerror or str(e)).lower()}") from None
    if len(image) > MAX_IMAGE_BYTES:  # it grew after the size was read
        raise too_large(path, len(image))
    if not image:
        raise unusable(path, "is empty; there is nothing to flash")
    return image


def run_flash(args: argparse.Namespace) -> int:
    image = read_image(args.file)
    with open_target(args) as device:
        print(f"flashing {args.file} ({len(image)} bytes) to chip {args.target}", flush=True)
        progress = FlashProgress(sys.stdout, sys.stdout.isatty())
        failure = stage_with_progress(device, image, args.target, progress, args.json)
        if failure is not None:
            raise Stop(words.flashing("staging", args.target, failure))
        print(f"staged {len(image)} bytes on chip {args.target}")
        if args.activate:
            try:
                device.activate_firmware()
            except tavrin.TavrinError as e:
                raise Stop(words.flashing("activating", args.target, e)) from None
            print("activated; the box now verifies its new firmware")
    return EXIT_OK


# ---- arguments ----


EXIT_CODES = """exit codes (as tavrinctl's):
  0    done
  1    failed otherwise
  2    a bad argument, or a file that cannot be used
  3    no box found
  4    the box speaks another protocol version
  5    the box refused a step
  6    the box stopped answering
  7    the box went away
  130  interrupted"""


class Parser(argparse.ArgumentParser):
    def error(self, message: str) -> None:  # one line, exit 2
        say(f"{message} (see --help)")
        sys.exit(EXIT_USAGE)


def parser() -> argparse.ArgumentParser:
    p = Parser(prog="python3 -m tavrin",
               description="Ask or flash a Tavrin box through libtavrin.",
               epilog=EXIT_CODES, formatter_class=argparse.RawDescriptionHelpFormatter)
    where = p.add_mutually_exclusive_group()
    where.add_argument("--port", metavar="PATH", help="the box's serial port")
    where.add_argument("--id", metavar="ID", help="the box's MAC or USB serial number")
    p.add_argument("--json", action="store_true", help="print data as JSON")
    p.add_argument("--version", action="version",
                   version=f"tavrin {tavrin.__version__} (libtavrin {tavrin.VERSION}, "
                           f"ABI {tavrin.ABI_VERSION})")
    commands = p.add_subparsers(dest="command", metavar="COMMAND", required=True)
    info = commands.add_parser(
        "info", help="the box, the device it clones, its capabilities, health and rate")
    info.set_defaults(run=run_info)
    listing = commands.add_parser(
        "list", help="the boxes that answer, one per line (only the one --port or --id names)")
    listing.set_defaults(run=run_list)
    flash = commands.add_parser("flash", help="stage a firmware image, with a progress bar")
    flash.add_argument("file", metavar="FILE")
    flash.add_argument("--target", type=int, choices=(0, 1), default=0)
    flash.add_argument("--activate", action="store_true",
                       help="switch the box to the image once it is staged")
    flash.set_defaults(run=run_flash)
    return p


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs one command; its exit code. Every failure ends as a message on
    stderr and an exit code of the table above, never as a traceback."""
    as_json = False
    try:
        args = parser().parse_args(argv)
        as_json = args.json
        return args.run(args)
    except Stop as stop:
        return words.report(stop.problem, as_json)
    except KeyboardInterrupt:
        return words.report(Problem("interrupted", EXIT_INTERRUPTED), as_json)
    except BrokenPipeError:
        # Whoever read our output stopped reading (list | head -1): say
        # nothing more on that pipe, as the interpreter would at exit.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        os.close(devnull)
        return EXIT_FAILURE
    except MemoryError:
        return words.report(Problem("out of memory", EXIT_FAILURE), as_json)
    except tavrin.TavrinError as e:  # a failure no command put in other words
        return words.report(Problem("the box or the library failed", words.code_for(e), e),
                            as_json)
    except Exception as e:  # noqa: BLE001  (the last line of defence: one line, no traceback)
        return words.report(Problem(f"unexpected failure: {type(e).__name__}: {e}",
                                    EXIT_FAILURE), as_json)


if __name__ == "__main__":
    # File names and ids that are not UTF-8 come back as typed, not as an error.
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(errors="surrogateescape")
    sys.exit(main())
