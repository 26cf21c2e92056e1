"""python3 -m tavrin: a small command-line helper over the package.

    python3 -m tavrin [--port PATH | --id ID] [--json] info
    python3 -m tavrin [--port PATH | --id ID] flash FILE [--target 0|1] [--activate]
    python3 -m tavrin list

info prints what the box reports about itself, the device it clones, its
capabilities, health and rate, labelled as tavrinctl info labels them.
flash stages a firmware image with a progress bar (one line per window
when stdout is not a terminal); Ctrl-C cancels the transfer on the box.

Exit codes: 0 done, 1 failed, 2 bad arguments, 3 no box found, 4 the box
speaks another protocol; flash adds 5 refused by the box, 6 no answer,
7 box gone, 130 interrupted.
"""
from __future__ import annotations

import argparse
import os
import sys
import threading
import time
from typing import Callable, Optional, Sequence, TypeVar

import tavrin

from ._report import Section, print_json, print_text

EXIT_OK, EXIT_FAILURE, EXIT_USAGE, EXIT_NOT_FOUND, EXIT_PROTOCOL = 0, 1, 2, 3, 4
EXIT_REFUSED, EXIT_TIMEOUT, EXIT_DISCONNECTED, EXIT_INTERRUPTED = 5, 6, 7, 130

PROG = "tavrin"
T = TypeVar("T")


def say(text: str) -> None:
    print(f"{PROG}: {text}", file=sys.stderr)


def report_failure(what: str, error: tavrin.TavrinError) -> int:
    """Prints the failure with its status name; the exit code for it."""
    say(f"{what}: {error.message} ({error.name})")
    if isinstance(error, tavrin.NotFoundError):
        say("is the box plugged in? --port PATH opens any port")
        return EXIT_NOT_FOUND
    if isinstance(error, tavrin.ProtocolVersionError):
        say(f"the box speaks protocol {error.box_version}; this package needs "
            f"{tavrin.ABI_VERSION} (update the box's firmware or the library)")
        return EXIT_PROTOCOL
    if isinstance(error, tavrin.InvalidArgumentError):
        return EXIT_USAGE
    return EXIT_FAILURE


def open_target(args: argparse.Namespace) -> tavrin.Device:
    return tavrin.open(path=args.port, id=args.id)


def opening_what(args: argparse.Namespace) -> str:
    if args.port:
        return "opening the box"
    return "opening the box by id" if args.id else "finding a box"


# ---- info ----


def read_section(key: str, title: str, query: Callable[[], T],
                 fill: Callable[[Section, T], None]) -> Section:
    section = Section(key, title)
    try:
        fill(section, query())
    except tavrin.TavrinError as e:
        section.error = e.message
    return section


def fill_version(s: Section, v: tavrin.Version) -> None:
    (s.text("name", "box name", v.name)
     .text("firmware", "firmware version bytes", v.firmware_text)
     .number("protocol", "protocol version", v.proto)
     .text("mac", "MAC address", v.mac_text))


def kind_name(kind: int) -> str:
    return {tavrin.DeviceKind.KEYBOARD: "keyboard", tavrin.DeviceKind.MOUSE: "mouse"}.get(
        kind, "other")


def fill_device_info(s: Section, d: tavrin.DeviceInfo) -> None:
    (s.text("kind", "kind of device cloned", kind_name(d.kind))
     .text("name", "name of the cloned device", d.name)
     .text("ids", "identification bytes", " ".join(f"{b:02x}" for b in d.ids))
     .flag("flag0", "device flag 0", d.flag0)
     .flag("flag1", "device flag 1", d.flag1))


def fill_caps(s: Section, c: tavrin.Caps) -> None:
    (s.number("buttons", "buttons of the cloned device", c.buttons)
     .number("interfaces", "USB interfaces of the clone (0: none presented)", c.interfaces)
     .flag("has_mouse", "has a pointer", c.has_mouse)
     .flag("has_keyboard", "has a keyboard", c.has_keyboard)
     .flag("composite", "composite clone (2 or more interfaces)", c.is_composite))
    for bit in range(5):
        s.flag(f"pointer_flag{bit}", f"pointer flag (reply byte 2 bit {bit})",
               getattr(c, f"pointer_flag{bit}"))
    s.number("keyboard_value", "keyboard value (reply byte 4)", c.keyboard_value)
    for bit in range(4):
        s.flag(f"keyboard_flag{bit}", f"keyboard flag (reply byte 5 bit {bit})",
               getattr(c, f"keyboard_flag{bit}"))
    s.flag("extra_flag0", "flag (reply byte 6 bit 0)", c.extra_flag0)
    s.flag("extra_flag1", "flag (reply byte 6 bit 1)", c.extra_flag1)


def fill_health(s: Section, h: tavrin.Health) -> None:
    for i, flag in enumerate(h.flags):
        s.flag(f"flag{i}", f"health flag {i}", flag)


def fill_rate(s: Section, r: tavrin.Rate) -> None:
    hz = r.native_hz
    (s.number("native_interval_us", "native report interval", r.native_interval_us, "µs")
     .optional_number("native_hz", "native report rate",
                      None if hz is None else int(hz + 0.5), "Hz")
     .number("value2", "second rate value (reply bytes 3-4)", r.value2)
     .flag("flag0", "rate flag (reply byte 5 bit 0)", r.flag0)
     .flag("flag1", "rate flag (reply byte 5 bit 1)", r.flag1))


def run_info(args: argparse.Namespace) -> int:
    try:
        device = open_target(args)
    except tavrin.TavrinError as e:
        return report_failure(opening_what(args), e)
    with device:
        sections = [
            read_section("version", "Box", device.query_version, fill_version),
            read_section("clone", "Cloned device", device.device_info, fill_device_info),
            read_section("caps", "Capabilities", device.caps, fill_caps),
            read_section("health", "Health", device.query_health, fill_health),
            read_section("rate", "Report rate", device.query_rate, fill_rate),
        ]
    (print_json if args.json else print_text)(sections, sys.stdout)
    sys.stdout.flush()
    if any(s.error for s in sections):
        say("some values could not be read")
        return EXIT_FAILURE
    return EXIT_OK


# ---- list ----


def run_list(args: argparse.Namespace) -> int:
    for box in tavrin.list():
        serial = box.port.serial or "-"
        print(f"{box.port.path}  {serial}  {box.version.name}  "
              f"firmware {box.version.firmware_text}  protocol {box.version.proto}")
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


def explain_flash_failure(what: str, error: tavrin.TavrinError, target: int) -> int:
    say(f"{what}: {error.message}")
    if isinstance(error, tavrin.UpdateFailedError):
        if "already open on that chip" in error.message:
            say(f"an earlier update was left open; cancel it with abort_update({target}) "
                "and flash again")
        return EXIT_REFUSED
    if isinstance(error, tavrin.TavrinTimeoutError):
        say("the box stopped answering; check the cable, cancel the update and flash again")
        return EXIT_TIMEOUT
    if isinstance(error, (tavrin.TransportError, tavrin.DisconnectedError)):
        say("the box went away during the update; plug it back in, cancel the update and "
            "flash again")
        return EXIT_DISCONNECTED
    if isinstance(error, tavrin.InvalidArgumentError):
        return EXIT_USAGE
    return EXIT_FAILURE


def stage_with_progress(device: tavrin.Device, image: bytes, target: int,
                        progress: FlashProgress) -> Optional[tavrin.TavrinError]:
    """Stages the image on a worker thread while this thread waits, so that
    Ctrl-C reaches this thread at once and can cancel the transfer."""
    outcome: list[Optional[tavrin.TavrinError]] = [None]

    def work() -> None:
        try:
            device.stage_firmware(image, target, progress.update)
        except tavrin.TavrinError as e:
            outcome[0] = e

    worker = threading.Thread(target=work, name="tavrin-flash", daemon=True)
    worker.start()
    try:
        worker.join()
    except KeyboardInterrupt:
        progress.finish()
        say("interrupted; cancelling the transfer on the box")
        try:
            device.abort_update(target)
            say("cancelled; nothing was staged")
        except tavrin.TavrinError as e:
            say(f"cancelling failed: {e.message}")
        sys.stdout.flush()
        sys.stderr.flush()
        # The worker may still be inside a step; the process ends with it.
        os._exit(EXIT_INTERRUPTED)
    progress.finish()
    return outcome[0]


def run_flash(args: argparse.Namespace) -> int:
    try:
        with open(args.file, "rb") as f:
            image = f.read()
    except OSError as e:
        say(f"cannot read {args.file}: {e.strerror}")
        return EXIT_FAILURE
    if not image:
        say(f"{args.file} is empty; there is nothing to flash")
        return EXIT_USAGE
    try:
        device = open_target(args)
    except tavrin.TavrinError as e:
        return report_failure(opening_what(args), e)
    with device:
        print(f"flashing {args.file} ({len(image)} bytes) to chip {args.target}", flush=True)
        progress = FlashProgress(sys.stdout, sys.stdout.isatty())
        failure = stage_with_progress(device, image, args.target, progress)
        if failure is not None:
            return explain_flash_failure("flashing", failure, args.target)
        print(f"staged {len(image)} bytes on chip {args.target}")
        if args.activate:
            try:
                device.activate_firmware()
            except tavrin.TavrinError as e:
                return explain_flash_failure("activating", e, args.target)
            print("activated; the box now verifies its new firmware")
    return EXIT_OK


# ---- arguments ----


class Parser(argparse.ArgumentParser):
    def error(self, message: str) -> None:  # one line, exit 2
        say(f"{message} (see --help)")
        sys.exit(EXIT_USAGE)


def parser() -> argparse.ArgumentParser:
    p = Parser(prog="python3 -m tavrin",
               description="Ask or flash a Tavrin box through libtavrin.")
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
    listing = commands.add_parser("list", help="the boxes that answer, one per line")
    listing.set_defaults(run=run_list)
    flash = commands.add_parser("flash", help="stage a firmware image, with a progress bar")
    flash.add_argument("file", metavar="FILE")
    flash.add_argument("--target", type=int, choices=(0, 1), default=0)
    flash.add_argument("--activate", action="store_true",
                       help="switch the box to the image once it is staged")
    flash.set_defaults(run=run_flash)
    return p


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = parser().parse_args(argv)
    return args.run(args)


if __name__ == "__main__":
    sys.exit(main())
