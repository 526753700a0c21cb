#!/usr/bin/env python3
# A service that misbehaves, for the fault tests: it listens on a TCP port of 127.0.0.1, takes
# one call and then does what its mode says. It writes what happened to REPORT (one
# "key value" a line) when the call ends, and exits.
#
#   fault_peer.py PORT MODE REPORT [on-key]
#
# With "on-key" the peer sends its page and then waits for the caller's first byte (a key the
# user pressed) before it misbehaves, so that a key script knows what comes when.
#
#   reset      sends a page, then resets the connection (RST, no FIN)
#   halfclose  sends a page, then closes its sending half and goes on reading until the
#              caller closes (a peer whose FIN came while it still takes data)
#   silent     accepts and never sends; keeps the connection open until the caller closes
#   flood      sends 10 MB as fast as the socket takes them
#   drip       sends a page one byte every 10 ms, then stays
#   bulk       sends 48000 bytes (lines "BULK nnnnn" with CR LF), then stays
#
# The page is a Prestel frame: clear screen, a double-height title in yellow, a line of text.
import socket
import struct
import sys
import time

port, mode, report = int(sys.argv[1]), sys.argv[2], sys.argv[3]
on_key = len(sys.argv) > 4 and sys.argv[4] == "on-key"
PAGE = (b"\x0c\x1b\x43\x1b\x4dFAULT TEST\r\n\r\n" + b"A page from a service that misbehaves.\r\n")
FLOOD = 10 * 1024 * 1024

srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", port))
srv.listen(1)
srv.settimeout(60)
conn, _ = srv.accept()
stats = {"accepted": 1, "sent": 0, "received": 0, "caller_closed": 0}


def read_until_closed(timeout=60):
    conn.settimeout(timeout)
    try:
        while True:
            data = conn.recv(65536)
            if not data:
                stats["caller_closed"] = 1
                return
            stats["received"] += len(data)
    except (socket.timeout, ConnectionError, OSError):
        pass


def wait_for_key():
    """With on-key: the page, then the caller's first byte."""
    if not on_key:
        return
    conn.sendall(PAGE)
    stats["sent"] += len(PAGE)
    conn.settimeout(60)
    data = conn.recv(1)
    stats["received"] += len(data)


try:
    wait_for_key()
    if mode == "reset":
        conn.sendall(PAGE)
        stats["sent"] += len(PAGE)
        time.sleep(0.2)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()
    elif mode == "halfclose":
        conn.sendall(PAGE)
        stats["sent"] += len(PAGE)
        conn.shutdown(socket.SHUT_WR)
        read_until_closed()
    elif mode == "silent":
        read_until_closed()
    elif mode == "flood":
        chunk = (b"\x1b\x41FLOOD " * 8192)[:65536]
        conn.settimeout(60)
        try:
            flooded = 0
            while flooded < FLOOD:
                n = conn.send(chunk[: FLOOD - flooded])
                flooded += n
                stats["sent"] += n
        except (ConnectionError, OSError, socket.timeout):
            stats["caller_closed"] = 1
        if not stats["caller_closed"]:
            read_until_closed()
    elif mode == "bulk":
        data = b"".join(b"BULK %05d\r\n" % i for i in range(4000))
        conn.sendall(data)
        stats["sent"] += len(data)
        read_until_closed()
    elif mode == "drip":
        try:
            for b in PAGE:
                conn.sendall(bytes([b]))
                stats["sent"] += 1
                time.sleep(0.01)
        except (ConnectionError, OSError):
            stats["caller_closed"] = 1
        if not stats["caller_closed"]:
            read_until_closed()
    else:
        sys.exit("unknown mode " + mode)
finally:
    with open(report + ".part", "w") as f:
        for k, v in stats.items():
            f.write("%s %d\n" % (k, v))
    import os

    os.replace(report + ".part", report)
