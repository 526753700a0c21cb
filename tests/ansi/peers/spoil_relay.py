#!/usr/bin/env python3
# A relay that spoils a link: runs a program (an XMODEM peer) on a socket pair of its own
# (on a pseudo-terminal, lrzsz flushes away its last ACK) and passes bytes between it and this relay's standard input and output, corrupting,
# dropping or duplicating some of them on the way, from a fixed seed so a run can be repeated.
#
#   spoil_relay.py SEED EVERY [--log FILE] -- PROGRAM ARGS...
#
# About one byte in EVERY (in each direction) is spoiled: changed, dropped or sent twice.
import os
import random
import select
import socket
import subprocess
import sys
import termios
import tty


def main():
    args = sys.argv[1:]
    sep = args.index("--")
    seed, every = int(args[0]), int(args[1])
    log = None
    if "--log" in args[:sep]:
        log = open(args[args.index("--log") + 1], "a")
    program = args[sep + 1:]
    rng = random.Random(seed)
    # The first bytes each way pass untouched, so the transfer gets going.
    grace = {0: 4, 1: 4}

    ours, theirs = socket.socketpair()
    child = subprocess.Popen(program, stdin=theirs, stdout=theirs)
    theirs.close()
    master = ours.fileno()
    try:
        tty.setraw(0)
    except termios.error:
        pass

    def spoil(data, way):
        out = bytearray()
        for b in data:
            if grace[way] > 0:
                grace[way] -= 1
                out.append(b)
                continue
            if rng.randrange(every) == 0:
                kind = rng.randrange(3)
                if log:
                    log.write("%s %s %02x\n" % ("->" if way == 0 else "<-",
                                                ("corrupt", "drop", "twice")[kind], b))
                    log.flush()
                if kind == 0:
                    out.append(b ^ (1 << rng.randrange(8)))
                elif kind == 2:
                    out += bytes([b, b])
            else:
                out.append(b)
        return bytes(out)

    open_in = True
    while True:
        fds = [master] + ([0] if open_in else [])
        r, _, _ = select.select(fds, [], [], 0.5)
        if 0 in r:
            data = os.read(0, 4096)
            if not data:
                open_in = False
            else:
                ours.sendall(spoil(data, 0))
        if master in r:
            data = ours.recv(4096)
            if not data:
                break
            os.write(1, spoil(data, 1))
        if child.poll() is not None:
            # Pass on what the program still wrote, then end as it did.
            while select.select([master], [], [], 0.1)[0]:
                data = ours.recv(4096)
                if not data:
                    break
                os.write(1, data)
            break
    sys.exit(child.wait())


if __name__ == "__main__":
    main()
