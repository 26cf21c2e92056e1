#!/usr/bin/env python3
"""Writes the seed corpus: a few intact frames and streams for
fuzz_frame_decoder, and one reply of each decodable kind for fuzz_parse_resp."""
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
    # transfer seq 5, health seq 6).
    link = os.path.join(root, "fuzz_link")

    def chunks(*parts):
        return b"".join(bytes([len(p)]) + p for p in parts)

    write(link, "every_reply_on_time", chunks(
        frame(6, 1, REPLIES["version"]), frame(6, 2, REPLIES["stats"]), b"",
        frame(6, 4, REPLIES["bearing"]), frame(27, 5, [3, 0, 18, 1]), frame(6, 6, REPLIES["health"])))
    write(link, "hello_and_logs_between", chunks(
        frame(6, 0, REPLIES["version"]) + frame(8, 0, [1]) + b"hi",
        frame(8, 0, [2, 0x6F, 0x6B]) + frame(6, 2, REPLIES["stats"])))
    write(link, "foreign_hello", chunks(frame(6, 0, bytes([0, 7]) + REPLIES["version"][2:])))
    write(link, "wrong_ids_and_seqs", chunks(
        frame(6, 1, REPLIES["health"]), frame(6, 9, REPLIES["stats"]),
        frame(27, 5, [4, 0]), frame(24, 0, [1, 2, 3])))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus"))
