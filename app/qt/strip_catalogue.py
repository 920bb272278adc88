#!/usr/bin/python3
"""Copies a Qt .qm catalogue with only the messages of the given contexts, those the
program can show: the rest of Qt's texts (file dialogs, printing, networking, PCRE's
error strings...) would be a third of the program. The hash table is rebuilt to match.

    strip_catalogue.py IN.qm OUT.qm CONTEXT...
"""

import struct
import sys

MAGIC = bytes.fromhex("3CB86418CAEF9C95CD211CBF60A1BDDD")
HASHES, MESSAGES = 0x42, 0x69
END, TRANSLATION, OBSOLETE1, SOURCE, CONTEXT, COMMENT = 1, 3, 5, 6, 7, 8


def records(messages):
    """(offset, bytes, context) of each message record."""
    at = 0
    while at < len(messages):
        start, context = at, None
        while True:
            tag = messages[at]
            at += 1
            if tag == END:
                break
            if tag == OBSOLETE1:
                at += 4
                continue
            if tag not in (TRANSLATION, SOURCE, CONTEXT, COMMENT, 2, 4, 9):
                raise SystemExit(f"unknown tag {tag:#x} at {at - 1}")
            (length,) = struct.unpack_from(">I", messages, at)
            at += 4
            if length == 0xFFFFFFFF:
                continue
            if tag == CONTEXT:
                context = messages[at:at + length].decode("latin-1")
            at += length
        yield start, messages[start:at], context


def main():
    source, target, *keep = sys.argv[1:]
    data = open(source, "rb").read()
    if not data.startswith(MAGIC):
        raise SystemExit(f"{source}: not a Qt catalogue")
    sections, at = [], len(MAGIC)
    while at < len(data):
        tag = data[at]
        (length,) = struct.unpack_from(">I", data, at + 1)
        sections.append([tag, data[at + 5:at + 5 + length]])
        at += 5 + length

    by_tag = {tag: body for tag, body in sections}
    moved, kept = {}, bytearray()
    for offset, record, context in records(by_tag[MESSAGES]):
        if context in keep:
            moved[offset] = len(kept)
            kept += record
    hashes = bytearray()
    old = by_tag[HASHES]
    for i in range(0, len(old), 8):
        h, offset = struct.unpack_from(">II", old, i)
        if offset in moved:
            hashes += struct.pack(">II", h, moved[offset])

    out = bytearray(MAGIC)
    for tag, body in sections:
        body = {HASHES: hashes, MESSAGES: kept}.get(tag, body)
        out += struct.pack(">BI", tag, len(body)) + body
    open(target, "wb").write(out)


if __name__ == "__main__":
    main()
