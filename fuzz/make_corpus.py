#!/usr/bin/env python3
"""Writes the seed corpus: a few intact frames and streams for
fuzz_frame_decoder, one reply of each decodable kind for fuzz_parse_resp,
and valid encodings (with a few near misses) for every other target."""
import os
import sys


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def le16(v):
    return bytes([v & 0xFF, (v >> 8) & 0xFF])


def le32(v):
    return bytes([(v >> (8 * i)) & 0xFF for i in range(4)])


def frame(ftype, seq, payload):
    body = bytes([ftype, seq, len(payload) & 0xFF, len(payload) >> 8]) + bytes(payload)
    crc = crc16(body)
    return b"\xA5" + body + bytes([crc & 0xFF, crc >> 8])


REPLIES = {
    "version": bytes([0, 9, 1, 2, 3, 0x00, 0x1A, 0xFF, 0x0B, 0xC0, 0x09]) + b"tavrin",
    "health": bytes([1, 0x05, 0x04]),
    "device_info": bytes([2, 1, 2, 3, 4, 5, 6, 7, 8, 3, 2]) + b"Mouse \xff",
    "caps": bytes([3, 5, 0x17, 2, 0x77, 0x0A, 0x03]),
    "rate": bytes([4, 0xE8, 0x03, 0xE8, 0x03, 0x01]),
    "stats": bytes([5] + list(range(1, 31))),
    "imperfect": bytes([9, 0, 1, 0, 1]),
    "movement_riding": bytes([9, 1, 0xE8, 0x03]),
    "emit_pace": bytes([9, 2, 2, 0x34, 0x12, 0x78, 0x56, 0, 0, 0xBC, 0x9A, 1]),
    "bearing": bytes([9, 4, 0x10, 0x00, 1]),
    "render": bytes([9, 5, 3, 1, 0]),
    "spread": bytes([9, 6, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12]),
    "firmware_info": bytes([11, 1, 0, 0, 0, 1, 1, 2, 0, 0, 0, 9, 3, 0, 0, 0, 3]),
    # Axis Y at -50 in Positive, every key blocked, and an axis 7 that is skipped.
    "locks": bytes([6, 3, 3, 1, 0, 1, 0xCE, 0xFF, 1, 0xFF, 0xFF, 0, 0, 0, 3, 7, 0, 0, 0, 0]),
}


def usage_list(*usages):
    return bytes([len(usages)]) + b"".join(bytes([cls]) + le16(uid) for cls, uid in usages)


def catch_state(entries, flag=1):
    """Query 7: flag, two counters, signed value, value16, duration, count,
    then class, id, direction, capture and value per entry."""
    head = bytes([7, flag]) + le32(12) + le32(3) + le32(0xFFFFFFF6) + le16(0x8001) + le16(250)
    body = b"".join(bytes([c]) + le16(i) + bytes([d, cap]) + le16(v) for c, i, d, cap, v in entries)
    return head + bytes([len(entries)]) + body


def clip_report(state=1, held=(), autolock=0, flags=0, triggers=(), packets=()):
    """Query 10: state, c0-c3, value64, value32, held usages, autolock mask,
    flags, usage triggers and packet triggers (see types/clip_status.h)."""
    out = bytes([10, state]) + le32(4) + le32(96) + le32(0) + le32(1)
    out += le32(0x89ABCDEF) + le32(0x01234567) + le32(500)
    out += usage_list(*held) + bytes([autolock, flags, len(triggers)])
    for cls, uid, edge, action, consume in triggers:
        out += bytes([cls]) + le16(uid) + bytes([edge, action, consume])
    out += bytes([len(packets)])
    for cls, uid, direction, action, pflags, selector, value, match, mask in packets:
        out += bytes([cls]) + le16(uid) + bytes([direction, action, pflags, selector, len(match)])
        out += le16(value & 0xFFFF) + bytes(match) + bytes(mask)
    return out


CLIP_FULL = clip_report(
    state=2, held=[(0, 1), (1, 4), (2, 0xE9)], autolock=0b10101, flags=0b1011,
    triggers=[(0, 3, 1, 2, 1), (1, 0x2C, 2, 5, 0), (2, 0xE9, 0, 1, 0), (0, 1, 4, 1, 0)],
    packets=[(4, 1, 1, 1, 0x06, 1, -3, [0x01, 0x80], [0xFF, 0xF0]),
             (8, 0xFFFF, 2, 3, 0x02, 0, 7, [], []),
             (3, 2, 1, 1, 0, 0, 0, [0x55], [0xFF])])

CONTROL_TABLES = {
    # Remap button 3 to key 4, swap axes 0 and 1, and an entry naming axis 9.
    "transforms": bytes([16, 1, 3, 0, 0, 3, 0, 1, 4, 0, 1, 3, 0, 0, 3, 1, 0, 0, 3, 9, 0, 3, 0, 0]),
    "rewrite_table": bytes([12, 1, 7, 2]) + bytes([4]) + le16(1) + bytes([1, 2, 9]) + le32(77)
    + le16(5) + bytes([9]) + le16(0) + bytes([0, 8, 0]) + le32(0) + le16(0),
    "rewrite_rule": bytes([13, 0, 8]) + le16(0) + bytes([1, 1, 4]) + le16(2)
    + bytes([2, 0x80, 0x06, 0xFF, 0xFF, 0x12, 0x01]),
    "patch_set": bytes([14, 0b1010, 2, 0, 1, 2]) + le16(0x1234) + le16(9)
    + bytes([7, 0, 0]) + le16(0) + le16(0),
    "patch_entry": bytes([15, 1, 2, 3, 4]) + le16(0x0102) + bytes([0x05, 0x81, 0x02]),
}


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main(root):
    decoder = os.path.join(root, "fuzz_frame_decoder")
    write(decoder, "version_query", frame(5, 1, [0]))
    write(decoder, "empty_motion", frame(1, 0, []))
    write(decoder, "largest_log", frame(8, 7, [0xA5] * 512))
    damaged = bytearray(frame(6, 3, REPLIES["stats"]))
    damaged[-1] ^= 0x01
    write(decoder, "noise_damaged_then_good",
          b"\x00\x13\xff" + bytes(damaged) + frame(6, 4, REPLIES["health"]))
    write(decoder, "overlong_then_good", b"\xA5\xA5\x05\x01\x02" + frame(6, 0, REPLIES["version"]))
    write(decoder, "replies_back_to_back",
          b"".join(frame(6, i + 1, r) for i, r in enumerate(REPLIES.values())))
    write(decoder, "unknown_type", frame(13, 1, [1, 2]) + frame(15, 2, [3]))

    resp = os.path.join(root, "fuzz_parse_resp")
    for name, payload in REPLIES.items():
        write(resp, name, payload)
    write(resp, "catch_state", catch_state([(4, 1, 1, 16, 3)]))
    write(resp, "clip_report", CLIP_FULL)
    for name in ("transforms", "rewrite_table", "patch_set"):
        write(resp, name, CONTROL_TABLES[name])

    caught = os.path.join(root, "fuzz_caught_event")
    stamp = le32(0xDEADBEEF)
    # Byte 0 picks the frame type: 0 motion, 1 usage, 2 traffic.
    write(caught, "motion", bytes([0]) + stamp + bytes([1]) + le16(5) + le16(0xFFFD) + le16(1) + le16(0))
    write(caught, "usage_keys_down", bytes([1]) + stamp + bytes([0, 1, 1]) + usage_list((1, 4), (1, 0x2C)))
    write(caught, "usage_all_up_trailing", bytes([1]) + stamp + bytes([2, 0, 2, 0, 0xAA]))
    write(caught, "usage_bad_class", bytes([1]) + stamp + bytes([0, 0, 1]) + usage_list((3, 1)))
    write(caught, "traffic_hid_in", bytes([2]) + stamp + bytes([1, 4]) + le16(0x81) + bytes([1, 0])
          + le16(8) + bytes([0, 0, 4, 0, 0, 0, 0, 0]))
    write(caught, "traffic_control_cut", bytes([2]) + stamp + bytes([0, 8]) + le16(0) + bytes([2, 3])
          + le16(64) + bytes([0x80, 6, 0, 1]))

    usages = os.path.join(root, "fuzz_usage_list")
    write(usages, "three_classes", usage_list((0, 1), (1, 4), (2, 0xE9)))
    write(usages, "empty_list", bytes([0]))
    write(usages, "trailing_bytes", usage_list((1, 0xFF)) + bytes([9, 9]))
    write(usages, "short", bytes([2, 0, 1, 0, 1]))
    write(usages, "class_3", usage_list((3, 1)))

    state = os.path.join(root, "fuzz_catch_state")
    write(state, "mixed_entries", catch_state(
        [(4, 1, 1, 16, 3), (255, 0xFFFF, 0, 0, 1), (0, 0xFFFF, 2, 0, 0), (12, 1, 0, 0, 0), (3, 1, 5, 0, 0)]))
    write(state, "empty_table", catch_state([], flag=0))
    write(state, "count_past_end", catch_state([(1, 4, 0, 0, 2)])[:-3])

    clip = os.path.join(root, "fuzz_clip_report")
    write(clip, "full", CLIP_FULL)
    write(clip, "idle", clip_report(state=0))
    write(clip, "one_byte_more", clip_report(triggers=[(0, 1, 1, 1, 1)]) + b"\x00")
    write(clip, "state_7", clip_report(state=7, held=[(1, 5)]))
    write(clip, "match_over_16", clip_report(packets=[(4, 1, 1, 1, 0, 0, 0, [0] * 17, [0] * 17)]))

    tables = os.path.join(root, "fuzz_control_tables")
    for name, payload in CONTROL_TABLES.items():
        write(tables, name, payload)
    write(tables, "rewrite_rule_short_mask", CONTROL_TABLES["rewrite_rule"][:13])
    write(tables, "patch_set_ends_inside", CONTROL_TABLES["patch_set"][:-2])

    # Update answers: chunks of [length, bytes], one update-status frame each
    # (op, a byte not read, status, 32-bit detail).
    def answer(op, status, detail):
        return bytes([op, 0, status]) + le32(detail)

    def chunks(*parts):
        return b"".join(bytes([len(p)]) + p for p in parts)

    updates = os.path.join(root, "fuzz_update_answers")
    write(updates, "begin_chunks_finish", chunks(
        answer(1, 0, 0), answer(2, 0, 504), answer(2, 0, 1008), answer(3, 0, 0)))
    write(updates, "stale_and_short", chunks(
        answer(2, 5, 0) + b"\x00", bytes([2, 0, 0]), b"", answer(4, 1, 0xFFFFFFFF), answer(2, 0, 7)))
    write(updates, "flood", chunks(*[answer(i % 3, i, i) for i in range(70)]))

    locks = os.path.join(root, "fuzz_locks_reply")
    write(locks, "three_entries", REPLIES["locks"])
    write(locks, "empty_table", bytes([6, 0]))
    write(locks, "ends_inside_an_entry", bytes([6, 2, 0, 1, 0, 0, 0, 0, 1, 2]))

    hello = os.path.join(root, "fuzz_hello")
    write(hello, "hello_proto_9", bytes([6, 0]) + REPLIES["version"])
    write(hello, "hello_proto_7", bytes([6, 0, 0, 7]) + REPLIES["version"][2:])
    write(hello, "version_reply_not_hello", bytes([6, 5]) + REPLIES["version"])
    write(hello, "short_hello", bytes([6, 0, 0, 9]))

    log = os.path.join(root, "fuzz_log_line")
    write(log, "level_7_hi", bytes([7]) + b"hi")
    write(log, "warning", bytes([3]) + "box warm: 41 \u00b0C".encode())
    write(log, "invalid_utf8", bytes([1, 0x66, 0xC3, 0x28, 0xFF, 0xE2, 0x82]))
    write(log, "empty", b"")

    transfer = os.path.join(root, "fuzz_transfer_reply")
    write(transfer, "descriptor", bytes([3, 0, 18, 1, 0, 2, 0, 0, 0, 64]))
    write(transfer, "stall", bytes([3, 4]))
    write(transfer, "short", bytes([3]))

    # Whole-link inputs: chunks of [length, bytes], one per frame the link
    # writes (version query seq 1, stats seq 2, motion seq 3, option seq 4,
    # transfer seq 5, then the catch-table frame seq 6, which takes no
    # chunk, and health seq 7); the rest arrives after the catch-table
    # frame.
    link = os.path.join(root, "fuzz_link")

    def chunks(*parts):
        return b"".join(bytes([len(p)]) + p for p in parts)

    write(link, "every_reply_on_time", chunks(
        frame(6, 1, REPLIES["version"]), frame(6, 2, REPLIES["stats"]), b"",
        frame(6, 4, REPLIES["bearing"]), frame(27, 5, [3, 0, 18, 1]), frame(6, 7, REPLIES["health"])))
    write(link, "hello_and_logs_between", chunks(
        frame(6, 0, REPLIES["version"]) + frame(8, 0, [1]) + b"hi",
        frame(8, 0, [2, 0x6F, 0x6B]) + frame(6, 2, REPLIES["stats"])))
    write(link, "foreign_hello", chunks(frame(6, 0, bytes([0, 7]) + REPLIES["version"][2:])))
    caught_usage = le32(500) + bytes([0, 1, 1]) + usage_list((1, 4))
    write(link, "caught_events_at_the_end", chunks(
        frame(6, 1, REPLIES["version"]), b"", b"", b"", b"")
        + frame(12, 0, le32(100) + bytes([1]) + le16(3) + le16(0xFFFF) + le16(0) + le16(0))
        + frame(15, 0, caught_usage) + frame(15, 0, caught_usage[:6])
        + frame(22, 0, le32(7) + bytes([0, 4]) + le16(0x81) + bytes([1, 0]) + le16(8) + bytes(4))
        + frame(6, 7, REPLIES["health"]))
    write(link, "wrong_ids_and_seqs", chunks(
        frame(6, 1, REPLIES["health"]), frame(6, 9, REPLIES["stats"]),
        frame(27, 5, [4, 0]), frame(24, 0, [1, 2, 3])))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus"))
