"""Failures of the command-line helper in the words of the person at the
shell, and its exit codes.

The library's messages are fixed for C callers ("io error: ... does not
exist", "no tavrin device found"); the helper says first what went wrong in
the terms the user typed (the port, the id, the file), then the library's
message and status name unchanged on a second line, so the two can be told
apart and searched for.

Exit codes, the same table as tavrinctl's:
    0   done
    1   failed otherwise
    2   a bad argument (also a file argument that cannot be used)
    3   no box found
    4   the box speaks another protocol version
    5   the box refused a step
    6   the box stopped answering
    7   the box went away
    130 interrupted (Ctrl-C)
"""
from __future__ import annotations

import json
import os
import sys
from dataclasses import dataclass
from typing import Optional

import tavrin

EXIT_OK, EXIT_FAILURE, EXIT_USAGE, EXIT_NOT_FOUND, EXIT_PROTOCOL = 0, 1, 2, 3, 4
EXIT_REFUSED, EXIT_TIMEOUT, EXIT_DISCONNECTED, EXIT_INTERRUPTED = 5, 6, 7, 130

PROG = "tavrin"


@dataclass
class Problem:
    """What went wrong, said for the user, and the exit code it ends with.
    error is the library's failure behind it, if any."""

    sentence: str
    code: int
    error: Optional[tavrin.TavrinError] = None


def say(text: str) -> None:
    print(f"{PROG}: {text}", file=sys.stderr)


def report(problem: Problem, as_json: bool = False) -> int:
    """Prints the problem on stderr (one JSON document under --json) and
    returns its exit code."""
    if as_json:
        doc: dict[str, object] = {"error": problem.sentence, "exit_code": problem.code}
        if problem.error is not None:
            doc["status"] = problem.error.name
            doc["message"] = problem.error.message
        print(json.dumps(doc, ensure_ascii=False, separators=(",", ":")), file=sys.stderr)
    else:
        say(problem.sentence)
        if problem.error is not None:
            say(f"  {problem.error.message} ({problem.error.name})")
    return problem.code


def code_for(error: tavrin.TavrinError) -> int:
    """The exit code of a failure once the box is open."""
    if isinstance(error, tavrin.NotFoundError):
        return EXIT_NOT_FOUND
    if isinstance(error, tavrin.ProtocolVersionError):
        return EXIT_PROTOCOL
    if isinstance(error, (tavrin.InvalidArgumentError, tavrin.ArgumentTypeError,
                          tavrin.RefusedError)):
        return EXIT_USAGE  # the library's checks refused what was asked
    if isinstance(error, tavrin.UpdateFailedError):
        return EXIT_REFUSED
    if isinstance(error, tavrin.TavrinTimeoutError):
        return EXIT_TIMEOUT
    if isinstance(error, (tavrin.TransportError, tavrin.DisconnectedError)):
        return EXIT_DISCONNECTED
    return EXIT_FAILURE


def protocol_sentence(where: str, error: tavrin.ProtocolVersionError) -> str:
    return (f"the box {where} speaks protocol version {error.box_version}; this library "
            f"speaks {tavrin.ABI_VERSION}: update the box's firmware or the library")


def opening_port(port: str, error: tavrin.TavrinError) -> Problem:
    if isinstance(error, tavrin.ProtocolVersionError):
        return Problem(protocol_sentence(f"on {port}", error), EXIT_PROTOCOL, error)
    if isinstance(error, tavrin.InvalidArgumentError):
        return Problem(f"--port {port}: not valid UTF-8", EXIT_USAGE, error)
    if isinstance(error, tavrin.TransportError):
        if not os.path.exists(port):
            # Exit 1 as tavrinctl's: a path that fails to open is a failure
            # of the link; 3 means that no box was found where one was looked for.
            return Problem(f"there is no port {port}; is the box plugged in? "
                           "'python3 -m tavrin list' lists the boxes attached",
                           EXIT_FAILURE, error)
        if "busy" in error.message:
            return Problem(f"{port} is in use: another session or program has it open",
                           EXIT_FAILURE, error)
        return Problem(f"cannot open {port}", EXIT_FAILURE, error)
    if isinstance(error, tavrin.NoValidReplyError):
        return Problem(f"{port} does not answer as a Tavrin box does", EXIT_FAILURE, error)
    return Problem(f"cannot open the box on {port}", code_for(error), error)


def opening_id(box_id: str, error: tavrin.TavrinError) -> Problem:
    if isinstance(error, tavrin.NotFoundError):
        return Problem(f"no attached box has the id {box_id} (a MAC address or USB serial "
                       "number); 'python3 -m tavrin list' lists the boxes attached",
                       EXIT_NOT_FOUND, error)
    if isinstance(error, tavrin.InvalidArgumentError):
        return Problem(f"--id {box_id}: not valid UTF-8", EXIT_USAGE, error)
    if isinstance(error, tavrin.ProtocolVersionError):
        return Problem(protocol_sentence(f"with the id {box_id}", error), EXIT_PROTOCOL, error)
    return Problem(f"cannot open the box with the id {box_id}", code_for(error), error)


def finding(error: tavrin.TavrinError) -> Problem:
    if isinstance(error, tavrin.NotFoundError):
        return Problem("no box found: is one plugged in? --port PATH opens any serial port",
                       EXIT_NOT_FOUND, error)
    if isinstance(error, tavrin.ProtocolVersionError):
        return Problem(protocol_sentence("found", error), EXIT_PROTOCOL, error)
    return Problem("cannot open the box found", code_for(error), error)


def opening(port: Optional[str], box_id: Optional[str], error: tavrin.TavrinError) -> Problem:
    """A failure to open the box the user named (or any box)."""
    if port is not None:
        return opening_port(port, error)
    if box_id is not None:
        return opening_id(box_id, error)
    return finding(error)


def reading(error: tavrin.TavrinError) -> Problem:
    """A failed query of an open box (the first, when several failed)."""
    if isinstance(error, tavrin.TavrinTimeoutError):
        return Problem("the box stopped answering: some values could not be read",
                       EXIT_TIMEOUT, error)
    if isinstance(error, (tavrin.TransportError, tavrin.DisconnectedError)):
        return Problem("the box went away: some values could not be read",
                       EXIT_DISCONNECTED, error)
    return Problem("some values could not be read", code_for(error), error)


STEP_REFUSED = {
    "staging": "the box refused the firmware image for chip {target}",
    "activating": "the box refused to switch chip {target} to the staged firmware",
}


def flashing(step: str, target: int, error: tavrin.TavrinError) -> Problem:
    """A failure of a firmware step (step: "staging" or "activating")."""
    if isinstance(error, tavrin.UpdateFailedError):
        sentence = STEP_REFUSED[step].format(target=target)
        if "already open on that chip" in error.message:
            sentence += (f"; an earlier update was left open: cancel it with "
                         f"abort_update({target}) and flash again")
        return Problem(sentence, EXIT_REFUSED, error)
    if isinstance(error, tavrin.TavrinTimeoutError):
        return Problem(f"the box stopped answering while {step} the firmware; check the "
                       "cable, cancel the update and flash again", EXIT_TIMEOUT, error)
    if isinstance(error, (tavrin.TransportError, tavrin.DisconnectedError)):
        return Problem(f"the box went away while {step} the firmware; plug it back in, "
                       f"cancel the update with abort_update({target}) and flash again",
                       EXIT_DISCONNECTED, error)
    return Problem(f"{step} the firmware failed", code_for(error), error)
