#!/usr/bin/python3
"""Sets each member of .deb archives to mode 100644 in its ar header, as dpkg-deb writes it:
cpack takes the modes from its temporary files, so the umask of the build would show.

    deb_member_modes.py DEB...
"""
import sys

MAGIC = b"!<arch>\n"
HEADER = 60  # name 16, date 12, uid 6, gid 6, mode 8, size 10, "`\n"

for path in sys.argv[1:]:
    with open(path, "r+b") as deb:
        data = bytearray(deb.read())
        if not data.startswith(MAGIC):
            sys.exit(f"{path} is no ar archive")
        at = len(MAGIC)
        while at < len(data):
            header = data[at:at + HEADER]
            if len(header) != HEADER or header[58:60] != b"`\n":
                sys.exit(f"{path}: no ar member header at byte {at}")
            data[at + 40:at + 48] = b"100644".ljust(8)
            size = int(header[48:58].decode("ascii"))
            at += HEADER + size + (size % 2)
        deb.seek(0)
        deb.write(data)
