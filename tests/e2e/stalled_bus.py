#!/usr/bin/python3
"""A session bus that stops answering, at the address it prints: unix:path=SOCKET.

    stalled_bus.py SOCKET silent   # takes the connection and says nothing, not even to the login
    stalled_bus.py SOCKET login    # completes the login (SASL EXTERNAL), then answers no call

Every connection is held open until the script is stopped.
"""

import os
import selectors
import socket
import sys


def main(argv):
    path, mode = argv[1], argv[2]
    assert mode in ("silent", "login"), mode
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    print(f"unix:path={path}", flush=True)
    sel = selectors.DefaultSelector()
    sel.register(server, selectors.EVENT_READ)
    pending = {}  # connection: its login lines not yet read whole
    while True:
        for key, _ in sel.select():
            if key.fileobj is server:
                conn, _ = server.accept()
                pending[conn] = b""
                sel.register(conn, selectors.EVENT_READ)
                continue
            conn = key.fileobj
            data = conn.recv(65536)
            if not data:
                sel.unregister(conn)
                pending.pop(conn, None)
                conn.close()
                continue
            if mode == "silent" or conn not in pending:
                continue  # read and dropped: the messages after the login go unanswered
            lines = (pending[conn] + data).lstrip(b"\0").split(b"\r\n")
            pending[conn] = lines.pop()
            for line in lines:
                if line.startswith(b"AUTH"):
                    conn.sendall(b"OK " + os.urandom(16).hex().encode() + b"\r\n")
                elif line.startswith(b"NEGOTIATE_UNIX_FD"):
                    conn.sendall(b"AGREE_UNIX_FD\r\n")
                elif line.startswith(b"BEGIN"):
                    del pending[conn]
                    break
                else:
                    conn.sendall(b"ERROR\r\n")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
