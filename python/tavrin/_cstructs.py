"""The C records of tavrin.h as ctypes Structures, field for field.

Each class is named like its C record; the layout test compiles a small C
program against the header and checks every size and field offset here
against the compiler's, so the two cannot drift apart. Fields whose names
start with an underscore exist only to give a record its C alignment.
"""
from __future__ import annotations

import ctypes
from ctypes import (
    c_bool,
    c_char,
    c_int16,
    c_int32,
    c_uint8,
    c_uint16,
    c_uint32,
    c_uint64,
)

Structure = ctypes.Structure


class TavrinPortInfo(Structure):
    _fields_ = [
        ("path", c_char * 512),
        ("vid", c_uint16),
        ("pid", c_uint16),
        ("serial", c_char * 128),
        ("has_serial", c_uint8),
        ("reserved", c_uint8),
    ]


class TavrinMonitorRecord(Structure):
    _fields_ = [
        ("event", c_uint8),
        ("has_manufacturer", c_uint8),
        ("has_product", c_uint8),
        ("reserved", c_uint8 * 5),
        ("at_ns", c_uint64),
        ("port", TavrinPortInfo),
        ("usb_path", c_char * 64),
        ("manufacturer", c_char * 128),
        ("product", c_char * 128),
        ("reserved2", c_uint8 * 2),
    ]


class TavrinVersion(Structure):
    _fields_ = [
        ("proto", c_uint8),
        ("version_bytes", c_uint8 * 3),
        ("mac", c_uint8 * 6),
        ("name", c_char * 33),
    ]


class TavrinDeviceInfo(Structure):
    # aligned(2) in C: the empty array of 16-bit values gives the record
    # that alignment (and so its 140-byte size) without taking a byte.
    _fields_ = [
        ("_align", c_uint16 * 0),
        ("ids", c_uint8 * 8),
        ("flag0", c_uint8),
        ("flag1", c_uint8),
        ("kind", c_uint8),
        ("name", c_char * 128),
    ]


class TavrinBoxInfo(Structure):
    _fields_ = [
        ("port", TavrinPortInfo),
        ("version", TavrinVersion),
        ("device_info", TavrinDeviceInfo),
        ("has_device_info", c_uint8),
    ]


class TavrinHealth(Structure):
    _fields_ = [("flags", c_uint8 * 11)]


class TavrinCaps(Structure):
    _fields_ = [
        ("buttons", c_uint8),
        ("pointer_flag0", c_uint8),
        ("pointer_flag1", c_uint8),
        ("pointer_flag2", c_uint8),
        ("pointer_flag4", c_uint8),
        ("pointer_flag3", c_uint8),
        ("interfaces", c_uint8),
        ("keyboard_value", c_uint8),
        ("keyboard_flag0", c_uint8),
        ("keyboard_flag1", c_uint8),
        ("keyboard_flag2", c_uint8),
        ("keyboard_flag3", c_uint8),
        ("extra_flag0", c_uint8),
        ("extra_flag1", c_uint8),
    ]


class TavrinRate(Structure):
    _fields_ = [
        ("native_interval_us", c_uint16),
        ("value2", c_uint16),
        ("flag0", c_uint8),
        ("flag1", c_uint8),
    ]


class TavrinStats(Structure):
    _pack_ = 1
    _fields_ = [
        ("value0", c_uint32),
        ("value1", c_uint32),
        ("value2", c_uint16),
        ("value3", c_uint32),
        ("value4", c_uint16),
        ("value5", c_uint32),
        ("value6", c_uint32),
        ("value7", c_uint32),
        ("session", c_uint16),
    ]


class TavrinCounters(Structure):
    _fields_ = [
        ("frames_sent", c_uint64),
        ("frames_received", c_uint64),
        ("checksum_errors", c_uint64),
        ("reconnects", c_uint64),
        ("restarts", c_uint64),
    ]


class TavrinImperfectStatus(Structure):
    _fields_ = [("allowed", c_uint8), ("flag1", c_uint8), ("flag2", c_uint8)]


class TavrinEmitPaceStatus(Structure):
    _fields_ = [
        ("mode", c_uint8),
        ("reserved0", c_uint8),
        ("value", c_uint16),
        ("value2", c_uint16),
        ("optional", c_uint16),
        ("value4", c_uint16),
        ("flag", c_uint8),
        ("reserved1", c_uint8),
    ]


class TavrinBearing(Structure):
    _fields_ = [("millis", c_uint16), ("mode", c_uint8), ("reserved", c_uint8)]


class TavrinRenderStatus(Structure):
    _fields_ = [("mode", c_uint8), ("flag_a", c_uint8), ("flag_b", c_uint8)]


class TavrinSpreadStatus(Structure):
    _fields_ = [("value0", c_uint16), ("reserved", c_uint16), ("value1", c_uint32)]


class TavrinUsage(Structure):
    _fields_ = [("usage_class", c_uint8), ("reserved", c_uint8), ("id", c_uint16)]


class TavrinMotion(Structure):
    _fields_ = [
        ("kind", c_uint8),
        ("reserved", c_uint8),
        ("dx", c_int16),
        ("dy", c_int16),
        ("wheel", c_int16),
        ("pan", c_int16),
    ]


class TavrinLockTarget(Structure):
    _fields_ = [("target", c_uint8), ("reserved", c_uint8), ("usage", TavrinUsage)]


class TavrinLockEntry(Structure):
    _fields_ = [
        ("target", TavrinLockTarget),
        ("whole_class", c_uint8),
        ("direction", c_uint8),
        ("scale", c_int16),
    ]


class TavrinLocks(Structure):
    _fields_ = [("count", c_uint16), ("entries", TavrinLockEntry * 256)]


class TavrinTransform(Structure):
    _fields_ = [
        ("op", c_uint8),
        ("reserved", c_uint8),
        ("source", TavrinLockTarget),
        ("dest", TavrinLockTarget),
    ]


class TavrinTransforms(Structure):
    _fields_ = [
        ("flag", c_uint8),
        ("reserved", c_uint8),
        ("count", c_uint16),
        ("entries", TavrinTransform * 32),
    ]


class TavrinRewriteRule(Structure):
    _fields_ = [
        ("rewrite_class", c_uint8),
        ("reserved", c_uint8),
        ("id", c_uint16),
        ("direction", c_uint8),
        ("action", c_uint8),
        ("offset", c_uint16),
        ("match_len", c_uint16),
        ("mask_len", c_uint16),
        ("payload_len", c_uint16),
        ("match", c_uint8 * 16),
        ("mask", c_uint8 * 16),
        ("payload", c_uint8 * 512),
    ]


class TavrinRewriteEntry(Structure):
    _pack_ = 1
    _fields_ = [
        ("rewrite_class", c_uint8),
        ("reserved0", c_uint8),
        ("id", c_uint16),
        ("direction", c_uint8),
        ("action", c_uint8),
        ("value8", c_uint8),
        ("reserved1", c_uint8),
        ("value32", c_uint32),
        ("value16", c_uint16),
    ]


class TavrinRewriteTable(Structure):
    _fields_ = [
        ("flag", c_uint8),
        ("table_byte", c_uint8),
        ("count", c_uint16),
        ("entries", TavrinRewriteEntry * 32),
    ]


class TavrinPatch(Structure):
    _fields_ = [
        ("section", c_uint8),
        ("param1", c_uint8),
        ("param2", c_uint8),
        ("reserved", c_uint8),
        ("param16", c_uint16),
        ("data_len", c_uint16),
        ("data", c_uint8 * 512),
    ]


class TavrinPatchEntry(Structure):
    _fields_ = [
        ("section", c_uint8),
        ("param1", c_uint8),
        ("param2", c_uint8),
        ("reserved", c_uint8),
        ("param16", c_uint16),
        ("value", c_uint16),
    ]


class TavrinPatchSet(Structure):
    _fields_ = [
        ("flags", c_bool * 4),
        ("count", c_uint16),
        ("entries", TavrinPatchEntry * 16),
    ]


class TavrinSetupPacket(Structure):
    _fields_ = [
        ("request_type", c_uint8),
        ("request", c_uint8),
        ("value", c_uint16),
        ("index", c_uint16),
        ("length", c_uint16),
    ]


class TavrinTransferResult(Structure):
    _fields_ = [
        ("status", c_uint8),
        ("reserved", c_uint8),
        ("len", c_uint16),
        ("data", c_uint8 * 512),
    ]


class TavrinLogLine(Structure):
    _fields_ = [("level", c_uint8), ("text", c_char * 512)]


class TavrinCatchFilter(Structure):
    _fields_ = [
        ("catch_class", c_uint8),
        ("reserved", c_uint8),
        ("id", c_uint16),
        ("direction", c_uint8),
        ("capture", c_uint8),
    ]


class TavrinCatchEntry(Structure):
    _fields_ = [("filter", TavrinCatchFilter), ("value", c_uint16)]


class TavrinCatchState(Structure):
    _fields_ = [
        ("flag", c_uint8),
        ("counter1", c_uint32),
        ("counter2", c_uint32),
        ("signed_value", c_int32),
        ("value16", c_int16),
        ("duration_ms", c_uint32),
        ("count", c_uint16),
        ("entries", TavrinCatchEntry * 32),
    ]


class TavrinMotionEvent(Structure):
    _fields_ = [("x", c_int16), ("y", c_int16), ("wheel", c_int16), ("pan", c_int16)]


class TavrinUsageEvent(Structure):
    _fields_ = [
        ("usage_class", c_uint8),
        ("edge", c_uint8),
        ("count", c_uint16),
        ("usages", TavrinUsage * 256),
    ]


class TavrinTrafficEvent(Structure):
    _fields_ = [
        ("catch_class", c_uint8),
        ("reserved", c_uint8),
        ("id", c_uint16),
        ("direction", c_uint8),
        ("flags", c_uint8),
        ("wire_len", c_uint16),
        ("captured_len", c_uint16),
        ("data", c_uint8 * 180),
    ]


class _CatchEventBody(ctypes.Union):
    _fields_ = [
        ("motion", TavrinMotionEvent),
        ("usage", TavrinUsageEvent),
        ("traffic", TavrinTrafficEvent),
    ]


class TavrinCatchEvent(Structure):
    _fields_ = [
        ("kind", c_uint8),
        ("stamp", c_uint32),
        ("domain", c_uint8),
        ("u", _CatchEventBody),
    ]


class TavrinInputEvent(Structure):
    _fields_ = [
        ("kind", c_uint8),
        ("stamp", c_uint32),
        ("domain", c_uint8),
        ("usage", TavrinUsage),
        ("x", c_int16),
        ("y", c_int16),
        ("wheel", c_int16),
        ("pan", c_int16),
    ]


class TavrinTimePoint(Structure):
    _fields_ = [("host_ns", c_uint64), ("box_us", c_uint64), ("lag_ns", c_uint64)]


class TavrinClipStatus(Structure):
    # value64 is a 64-bit value at a 4-byte-aligned offset (20): packing
    # to 4 places it there and gives the record its 4-byte alignment.
    _pack_ = 4
    _fields_ = [
        ("state", c_uint8),
        ("reserved", c_uint8 * 3),
        ("counters", c_uint32 * 4),
        ("value64", c_uint64),
        ("value32", c_uint32),
        ("held_count", c_uint16),
        ("held", TavrinUsage * 256),
        ("reserved2", c_uint8 * 2),
    ]


class TavrinClipTrigger(Structure):
    _fields_ = [
        ("usage", TavrinUsage),
        ("edge", c_uint8),
        ("action", c_uint8),
        ("consume", c_bool),
        ("reserved", c_uint8),
    ]


class TavrinClipPacketTrigger(Structure):
    _fields_ = [
        ("catch_class", c_uint8),
        ("reserved", c_uint8),
        ("id", c_uint16),
        ("direction", c_uint8),
        ("action", c_uint8),
        ("consume", c_bool),
        ("once_per_run", c_bool),
        ("selector", c_uint8),
        ("reserved2", c_uint8),
        ("match_len", c_uint16),
        ("mask_len", c_uint16),
        ("match", c_uint8 * 16),
        ("mask", c_uint8 * 16),
    ]


class TavrinClipPacketTriggerEntry(Structure):
    _fields_ = [("trigger", TavrinClipPacketTrigger), ("box_value", c_int16)]


class TavrinClipSettings(Structure):
    _fields_ = [
        ("autolock", c_uint8),
        ("loop", c_uint8),
        ("retain", c_uint8),
        ("flag2", c_uint8),
        ("ride", c_uint8),
        ("reserved", c_uint8),
        ("triggers", TavrinClipTrigger * 8),
        ("trigger_count", c_uint8),
        ("reserved2", c_uint8),
        ("packet_triggers", TavrinClipPacketTriggerEntry * 8),
        ("packet_trigger_count", c_uint8),
        ("reserved3", c_uint8),
    ]


class TavrinSessionNotice(Structure):
    _fields_ = [
        ("event", c_uint8),
        ("reserved", c_uint8 * 7),
        ("at_ns", c_uint64),
        ("reconnects", c_uint64),
        ("restarts", c_uint64),
    ]


class TavrinFirmwareInfo(Structure):
    _fields_ = [
        ("chip0_value", c_uint32),
        ("chip0_state", c_uint8),
        ("chip1_present", c_uint8),
        ("chip1_value", c_uint8 * 4),
        ("chip1_state", c_uint8),
        ("reserved", c_uint8),
        ("further_value", c_uint32),
        ("first_flag", c_uint8),
        ("second_flag", c_uint8),
        ("reserved2", c_uint8 * 2),
    ]


def all_records() -> dict[str, type]:
    """Every record of the header by its C name (unions included)."""
    return {
        name: value
        for name, value in globals().items()
        if name.startswith("Tavrin")
        and isinstance(value, type)
        and issubclass(value, (ctypes.Structure, ctypes.Union))
    }
