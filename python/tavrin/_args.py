"""Checking arguments before they reach the library.

ctypes converts a Python int to a C integer by cutting off its high bits,
so move_rel(40000, 0) would send dx -25536, and it refuses other types
with errors that name no argument. Every value the package hands to the
library passes through one of these checks first: a value outside what the
C argument holds raises InvalidArgumentError (a ValueError) naming the
argument, the value and the range; a value of the wrong type raises
ArgumentTypeError (a TypeError) naming the argument and what it takes.
"""
from __future__ import annotations

import enum
import math
import operator
from typing import Any, NamedTuple, Optional, TypeVar

from .errors import ArgumentTypeError, InvalidArgumentError


class Range(NamedTuple):
    low: int
    high: int


U8 = Range(0, 0xFF)
U16 = Range(0, 0xFFFF)
U32 = Range(0, 0xFFFF_FFFF)
U64 = Range(0, 0xFFFF_FFFF_FFFF_FFFF)
I16 = Range(-0x8000, 0x7FFF)
I32 = Range(-0x8000_0000, 0x7FFF_FFFF)


def shown(value: object, longest: int = 40) -> str:
    """value's repr for a message, cut short when long."""
    text = repr(value)
    return text if len(text) <= longest else text[:longest - 3] + "..."


def a(noun: str) -> str:
    return ("an " if noun[:1].lower() in "aeiou" else "a ") + noun


def wrong_type(name: str, wanted: str, value: object) -> ArgumentTypeError:
    return ArgumentTypeError(name, f"{name} must be {wanted}, not {type(value).__name__} "
                                   f"({shown(value)})")


def out_of_range(name: str, message: str) -> InvalidArgumentError:
    return InvalidArgumentError.of_argument(name, message)


def integer(name: str, value: object, allowed: Range, label: str = "") -> int:
    """value as an int within allowed. Anything with __index__ counts as an
    integer (numpy integers, IntEnum members); bool and float do not. label
    names the value in the message when the argument's name alone would not
    say enough ("a key id")."""
    if isinstance(value, (bool, float)) or not hasattr(value, "__index__"):
        raise wrong_type(name, "an integer", value)
    number = operator.index(value)
    if not allowed.low <= number <= allowed.high:
        raise out_of_range(name, f"{label or name} must be {allowed.low} to {allowed.high}, "
                                 f"got {number}")
    return number


def flag(name: str, value: object) -> bool:
    """A bool, or the integer 0 or 1."""
    if isinstance(value, bool):
        return value
    if isinstance(value, float) or not hasattr(value, "__index__"):
        raise wrong_type(name, "True or False", value)
    number = operator.index(value)
    if number not in (0, 1):
        raise out_of_range(name, f"{name} must be True or False (1 or 0), got {number}")
    return bool(number)


E = TypeVar("E", bound=enum.IntEnum)


def member(name: str, value: object, kind: type[E]) -> E:
    """A member of kind, given as the member, the integer it stands for, or
    its name in any case ("press" for Action.PRESS)."""
    if isinstance(value, kind):
        return value
    if isinstance(value, str):
        found = kind.__members__.get(value.upper())
        if found is None:
            raise out_of_range(name, f"{name} must be {a(kind.__name__)}: {names_of(kind)}; "
                                     f"got {shown(value)}")
        return found
    if isinstance(value, (bool, float)) or not hasattr(value, "__index__"):
        raise wrong_type(name, a(kind.__name__), value)
    number = operator.index(value)
    try:
        return kind(number)
    except ValueError:
        raise out_of_range(name, f"{name} must be {a(kind.__name__)}: {names_of(kind)}; "
                                 f"got {number}") from None


def names_of(kind: type[enum.IntEnum]) -> str:
    return ", ".join(f"{m.name} ({m.value})" for m in kind)


def data(name: str, value: object, most: Optional[int] = None) -> bytes:
    """bytes, bytearray or memoryview, at most `most` bytes long."""
    if isinstance(value, str):
        raise ArgumentTypeError(name, f"{name} must be bytes, not str ({shown(value)}); "
                                      "encode the text first")
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise wrong_type(name, "bytes", value)
    raw = bytes(value)
    if most is not None and len(raw) > most:
        raise out_of_range(name, f"{name} holds at most {most} bytes, got {len(raw)}")
    return raw


def text(name: str, value: object, most_bytes: Optional[int] = None) -> bytes:
    """A str as the NUL-terminated UTF-8 the library takes: no NUL inside
    (the library would see only what comes before it), valid UTF-8, and at
    most most_bytes bytes once encoded."""
    if not isinstance(value, str):
        raise wrong_type(name, "a str", value)
    if "\0" in value:
        raise out_of_range(name, f"{name} must not contain a NUL character, got {shown(value)}")
    try:
        raw = value.encode("utf-8")
    except UnicodeEncodeError:
        raise out_of_range(name, f"{name} is not valid UTF-8 text: {shown(value)}") from None
    if most_bytes is not None and len(raw) > most_bytes:
        raise out_of_range(name, f"{name} must be at most {most_bytes} bytes of UTF-8, "
                                 f"got {len(raw)} ({shown(value)})")
    return raw


def seconds(name: str, value: object, longest: float) -> float:
    """A duration in seconds: an int or float from 0 to longest."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise wrong_type(name, "a number of seconds", value)
    if math.isnan(value) or not 0 <= value <= longest:
        raise out_of_range(name, f"{name} must be 0 to {longest:g} seconds, got {shown(value)}")
    return float(value)


def instance(name: str, value: Any, kind: type, hint: str = "") -> Any:
    """value itself when it is a kind; hint says how to make one."""
    if not isinstance(value, kind):
        wanted = f"a {kind.__name__}" + (f" such as {hint}" if hint else "")
        raise wrong_type(name, wanted, value)
    return value
