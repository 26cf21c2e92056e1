"""Labelled output of the command-line helper, laid out as tavrinctl lays
it out: sections of "label  value unit" lines for people, or one JSON
document whose keys are the fields' keys."""
from __future__ import annotations

import json
from dataclasses import dataclass, field
from typing import Optional, TextIO


@dataclass
class Field:
    key: str
    label: str
    text: str  # the value for people, unit included
    value: object  # the value for JSON


@dataclass
class Section:
    key: str
    title: str
    fields: list[Field] = field(default_factory=list)
    # Values only the box knows the meaning of, under a "raw" heading and key.
    raw: list[Field] = field(default_factory=list)
    error: str = ""

    def number(self, key: str, label: str, value: int, unit: str = "") -> "Section":
        self.fields.append(Field(key, label, f"{value} {unit}" if unit else str(value), value))
        return self

    def text(self, key: str, label: str, value: str) -> "Section":
        self.fields.append(Field(key, label, value, value))
        return self

    def flag(self, key: str, label: str, value: bool) -> "Section":
        self.fields.append(Field(key, label, "yes" if value else "no", bool(value)))
        return self

    def raw_number(self, key: str, label: str, value: int) -> "Section":
        self.raw.append(Field(key, label, str(value), value))
        return self

    def raw_flag(self, key: str, label: str, value: bool) -> "Section":
        self.raw.append(Field(key, label, "set" if value else "clear", bool(value)))
        return self

    def raw_list(self, key: str, label: str, values: list[int]) -> "Section":
        text = " ".join(str(v) for v in values) if values else "none"
        self.raw.append(Field(key, label, text, list(values)))
        return self

    def optional_number(self, key: str, label: str, value: Optional[int],
                        unit: str = "") -> "Section":
        if value is not None:
            return self.number(key, label, value, unit)
        self.fields.append(Field(key, label, "none", None))
        return self


def _width(label: str) -> int:
    # Labels are padded by their UTF-8 length, as the C helper pads them.
    return len(label.encode())


def print_text(sections: list[Section], out: TextIO) -> None:
    width = max([_width(f.label) for s in sections for f in s.fields] +
                [_width(f.label) + 2 for s in sections for f in s.raw], default=0)
    for i, s in enumerate(sections):
        if s.title:
            out.write(("\n" if i else "") + s.title + "\n")
        if s.error:
            out.write(f"  (not read: {s.error})\n")
        for f in s.fields:
            out.write(f"  {f.label}{' ' * (width - _width(f.label))}  {f.text}\n")
        if s.raw:
            out.write("  raw (the box's own values)\n")
        for f in s.raw:
            out.write(f"    {f.label}{' ' * (width - 2 - _width(f.label))}  {f.text}\n")


def print_json(sections: list[Section], out: TextIO) -> None:
    doc: dict[str, object] = {}
    for s in sections:
        if s.error:
            doc[s.key] = {"error": s.error}
        else:
            doc[s.key] = {f.key: f.value for f in s.fields}
            if s.raw:
                doc[s.key]["raw"] = {f.key: f.value for f in s.raw}
    out.write(json.dumps(doc, ensure_ascii=False, separators=(",", ":")) + "\n")
