"""The ctypes side of the binding against tavrin.h itself.

A small C program, generated from the header's records and compiled at
test time, prints every record's size and alignment and every field's
offset and size; the ctypes Structures must agree field for field. A
record of the header with no ctypes twin, a field missing or renamed, an
enumerator with no Python counterpart, and an export the binding does not
declare all fail here.
"""
from __future__ import annotations

import ctypes
import os
import re
import subprocess
import tempfile
import unittest

import tavrin
from tavrin import _cstructs, _lib, records

from .support import required_env


def header_text() -> str:
    include = required_env("TAVRIN_INCLUDE_DIR")
    with open(os.path.join(include, "tavrin.h"), encoding="utf-8") as f:
        return f.read()


def without_comments(text: str) -> str:
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def header_records(text: str) -> dict[str, list[str]]:
    """Each `typedef struct ... Name { ... } Name;` with its field names, in
    order; a nested anonymous union contributes its own field name."""
    records: dict[str, list[str]] = {}
    for match in re.finditer(r"typedef\s+struct\s+(?:TAVRIN_\w+(?:\([^)]*\))?\s+)*(\w+)\s*\{", text):
        name = match.group(1)
        depth, i, start = 1, match.end(), match.end()
        while depth:
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
        body = text[start:i - 1]
        flat = re.sub(r"\{[^{}]*\}", " ", body)  # nested union bodies
        fields = []
        for decl in flat.split(";"):
            decl = decl.strip()
            if decl:
                fields.append(re.match(r".*?(\w+)\s*(\[[^\]]*\])?$", decl, flags=re.S).group(1))
        records[name] = fields
    return records


def header_enumerators(text: str) -> dict[str, str]:
    """Every TAVRIN_ enumerator of the header's enums, by name."""
    names = {}
    for body in re.findall(r"enum\s*\w*\s*\{([^}]*)\}", text):
        for entry in body.split(","):
            m = re.match(r"\s*(TAVRIN_\w+)", entry)
            if m:
                names[m.group(1)] = m.group(1)
    return names


def header_functions(text: str) -> dict[str, int]:
    """Every exported function with its number of parameters."""
    out = {}
    pattern = r"TAVRIN_API\s+[^;()#]*?\b(tavrin_\w+)\s*\(([^;]*)\)\s*;"
    for name, params in re.findall(pattern, text):
        params = params.strip()
        out[name] = 0 if params == "void" else params.count(",") + 1
    return out


def ctypes_fields(record: type) -> list[str]:
    return [name for name, *_ in record._fields_ if not name.startswith("_")]


def compile_and_run(source: str) -> str:
    cc = os.environ.get("TAVRIN_CC") or "cc"
    include = required_env("TAVRIN_INCLUDE_DIR")
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "layout.c")
        exe = os.path.join(tmp, "layout")
        with open(src, "w", encoding="utf-8") as f:
            f.write(source)
        subprocess.run([cc, "-std=c11", "-I", include, src, "-o", exe], check=True,
                       capture_output=True)
        return subprocess.run([exe], check=True, capture_output=True, text=True).stdout


# The Python enumeration (or constant) for each group of the header's
# enumerators, by name prefix; the first that names the rest wins.
ENUMERATIONS = [
    ("TAVRIN_ERR_", [tavrin.Status], "ERR_"),
    ("TAVRIN_OK", [tavrin.Status], ""),
    ("TAVRIN_CLASS_", [records.UsageClass], ""),
    ("TAVRIN_AXIS_", [records.Axis], ""),
    ("TAVRIN_ACTION_", [records.Action], ""),
    ("TAVRIN_DIRECTION_", [records.Direction], ""),
    ("TAVRIN_MOTION_", [records.MotionKind], ""),
    ("TAVRIN_BLANKET_", [records.Blanket], ""),
    ("TAVRIN_TIMING_", [records.Timing], ""),
    ("TAVRIN_PENDING_", [records.Pending], ""),
    ("TAVRIN_TRANSFORM_", [records.TransformOp], ""),
    ("TAVRIN_REWRITE_", [records.RewriteClass, records.RewriteAction], ""),
    ("TAVRIN_LOG_", [records.LogLevel], ""),
    ("TAVRIN_CATCH_", [records.CatchClass], ""),
    ("TAVRIN_EVENT_", [records.EventKind], ""),
    ("TAVRIN_INPUT_", [records.InputKind], ""),
    ("TAVRIN_CLIP_", [records.ClipCommand], ""),
    ("TAVRIN_SESSION_", [records.SessionEvent], ""),
    ("TAVRIN_MONITOR_", [tavrin.monitor.BoxChangeKind, tavrin.monitor.MonitorFlag], ""),
]


def python_value(enumerator: str):
    if enumerator == "TAVRIN_LOCK_TARGET_USAGE":
        return records.LOCK_TARGET_USAGE
    if enumerator == "TAVRIN_OK":
        return tavrin.Status.OK
    for prefix, enums, keep in ENUMERATIONS:
        if enumerator.startswith(prefix):
            member = keep + enumerator[len(prefix):]
            for enum in enums:
                if member in enum.__members__:
                    return enum[member]
    return None


class Layout(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.text = without_comments(header_text())
        cls.records = header_records(cls.text)

    def test_every_record_has_a_ctypes_twin_with_the_same_fields(self) -> None:
        twins = _cstructs.all_records()
        self.assertGreater(len(self.records), 40)  # the parser found the records
        for name, fields in self.records.items():
            with self.subTest(record=name):
                self.assertIn(name, twins, f"{name} has no ctypes Structure")
                self.assertEqual(ctypes_fields(twins[name]), fields)
        self.assertEqual(sorted(set(twins) - set(self.records)), [],
                         "ctypes records the header does not have")

    def test_sizes_alignments_and_offsets_match_the_compiler(self) -> None:
        twins = _cstructs.all_records()
        lines = ["#include <stdio.h>", "#include <stddef.h>", '#include "tavrin.h"',
                 "int main(void) {"]
        expected = []

        def emit(label: str, size_expr: str, second_expr: str, size: int, second: int) -> None:
            lines.append(f'  printf("{label} %zu %zu\\n", (size_t)({size_expr}), '
                         f"(size_t)({second_expr}));")
            expected.append(f"{label} {size} {second}")

        for name in self.records:
            record = twins[name]
            emit(name, f"sizeof({name})", f"_Alignof({name})", ctypes.sizeof(record),
                 ctypes.alignment(record))
            for field in ctypes_fields(record):
                descriptor = getattr(record, field)
                emit(f"{name}.{field}", f"sizeof((({name} *)0)->{field})",
                     f"offsetof({name}, {field})", descriptor.size, descriptor.offset)
                inner = dict((n, t) for n, t, *_ in record._fields_)[field]
                if issubclass(inner, ctypes.Union):  # the event body's members
                    for member in ctypes_fields(inner):
                        emit(f"{name}.{field}.{member}",
                             f"sizeof((({name} *)0)->{field}.{member})",
                             f"offsetof({name}, {field}.{member})",
                             getattr(inner, member).size,
                             descriptor.offset + getattr(inner, member).offset)
        lines += ["  return 0;", "}"]
        got = compile_and_run("\n".join(lines) + "\n").splitlines()
        self.assertEqual(len(got), len(expected))
        mismatches = [f"C: {have} / ctypes: {want}" for want, have in zip(expected, got)
                      if have != want]
        self.assertEqual(mismatches, [], "sizes, alignments or offsets differ")

    def test_every_enumerator_has_its_python_value(self) -> None:
        names = sorted(header_enumerators(self.text))
        self.assertGreater(len(names), 100)
        program = ["#include <stdio.h>", '#include "tavrin.h"', "int main(void) {"]
        program += [f'  printf("{n} %ld\\n", (long){n});' for n in names]
        program += ["  return 0;", "}"]
        values = dict(line.split() for line in compile_and_run("\n".join(program)).splitlines())
        for name in names:
            with self.subTest(enumerator=name):
                value = python_value(name)
                self.assertIsNotNone(value, f"{name} has no Python counterpart")
                self.assertEqual(int(value), int(values[name]))

    def test_every_export_is_declared_with_its_arity(self) -> None:
        functions = header_functions(self.text)
        self.assertEqual(sorted(set(functions) ^ set(_lib.FUNCTIONS)), [],
                         "exports and the binding's declarations differ")
        for name, count in functions.items():
            with self.subTest(function=name):
                self.assertEqual(len(_lib.FUNCTIONS[name][1]), count)

    def test_the_parser_sees_a_record_the_binding_lacks(self) -> None:
        # The drift check itself: a record added to the header is noticed.
        extra = self.text + "\ntypedef struct TavrinNewRecord { uint8_t a; } TavrinNewRecord;\n"
        self.assertIn("TavrinNewRecord", header_records(extra))
        self.assertNotIn("TavrinNewRecord", _cstructs.all_records())


if __name__ == "__main__":
    unittest.main()
