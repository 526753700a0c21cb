#!/usr/bin/python3
# A viewdata host of the tests' own, written independently of kolvane: it serves Prestel frames
# (files of the bytes a viewdata service sends) with the routing of a viewdata host, over plain
# TCP or over telnet, to one caller at a time on 127.0.0.1.
#
# Usage: viewdata_host.py --port N [--telnet] --log FILE [--connections K] PAGE=FILE...
#   PAGE=FILE  page number and the frame file it serves; the first one is sent on connect.
# Keys: *digits# (or *digits_, "_" being the # key as Prestel terminals send it) asks for a
# page, *# goes back, # alone goes to the next page given on the command line, ** clears an
# entry. The telnet host negotiates as viewdata telnet services do: it offers ECHO and
# SUPPRESS-GO-AHEAD, asks for SUPPRESS-GO-AHEAD, agrees to BINARY either way when the caller
# asks, refuses every other option, and escapes IAC in what it sends.
# The log gets one line per event: "connect", "option DO 0" (what the caller asked or
# answered), "key 2A" (each data byte, hex), "page 2", "unknown 99", "close".
import argparse
import select
import socket
import sys
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3
NAMES = {DO: "DO", DONT: "DONT", WILL: "WILL", WONT: "WONT"}


class Caller:
    def __init__(self, conn, telnet, pages, order, log):
        self.conn, self.telnet, self.pages, self.order, self.log = conn, telnet, pages, order, log
        self.state, self.cmd = 0, 0
        self.entry = None
        self.history = []
        self.current = order[0]
        self.agreed = set()  # (verb, option) we have said

    def note(self, text):
        self.log.write(text + "\n")
        self.log.flush()

    def send_raw(self, data):
        self.conn.sendall(data)

    def send_data(self, data):
        if self.telnet:
            data = data.replace(b"\xff", b"\xff\xff")
        # A frame goes out in a few pieces, as a real host's writes reach the network.
        step = max(1, len(data) // 3)
        for at in range(0, len(data), step):
            self.send_raw(data[at:at + step])
            time.sleep(0.002)

    def say(self, verb, option):
        if (verb, option) in self.agreed:
            return
        self.agreed.add((verb, option))
        self.send_raw(bytes([IAC, verb, option]))

    def start(self):
        self.note("connect")
        if self.telnet:
            self.say(WILL, ECHO)
            self.say(WILL, SGA)
            self.say(DO, SGA)
        self.show(self.current)

    def show(self, page):
        self.note("page " + page)
        self.current = page
        self.send_data(self.pages[page])

    def go(self, page, remember=True):
        if page not in self.pages:
            self.note("unknown " + page)
            return
        if remember:
            self.history.append(self.current)
        self.show(page)

    def option(self, verb, opt):
        self.note("option %s %d" % (NAMES[verb], opt))
        if verb == DO:
            if opt in (BINARY, ECHO, SGA):
                self.say(WILL, opt)
            else:
                self.say(WONT, opt)
        elif verb == WILL:
            if opt in (BINARY, SGA):
                self.say(DO, opt)
            else:
                self.say(DONT, opt)

    def key(self, b):
        self.note("key %02X" % b)
        c = chr(b & 0x7F)
        hash_key = c in "_#"
        if self.entry is not None:
            if c == "*":
                self.entry = ""
            elif c.isdigit():
                self.entry += c
            elif hash_key:
                entry, self.entry = self.entry, None
                if entry == "":
                    if self.history:
                        self.show(self.history.pop())
                else:
                    self.go(entry)
            return
        if c == "*":
            self.entry = ""
        elif hash_key:
            at = self.order.index(self.current)
            if at + 1 < len(self.order):
                self.go(self.order[at + 1])

    def receive(self, data):
        for b in data:
            if not self.telnet:
                self.key(b)
            elif self.state == 0:
                if b == IAC:
                    self.state = 1
                else:
                    self.key(b)
            elif self.state == 1:
                if b == IAC:
                    self.key(b)
                    self.state = 0
                elif b in (DO, DONT, WILL, WONT):
                    self.cmd, self.state = b, 2
                elif b == SB:
                    self.state = 3
                else:
                    self.state = 0
            elif self.state == 2:
                self.option(self.cmd, b)
                self.state = 0
            elif self.state == 3:
                if b == IAC:
                    self.state = 4
            elif self.state == 4:
                self.state = 0 if b == SE else 3


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--telnet", action="store_true")
    ap.add_argument("--log", required=True)
    ap.add_argument("--connections", type=int, default=1)
    ap.add_argument("pages", nargs="+")
    a = ap.parse_args()
    pages, order = {}, []
    for p in a.pages:
        number, path = p.split("=", 1)
        with open(path, "rb") as f:
            pages[number] = f.read()
        order.append(number)
    log = open(a.log, "w")
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", a.port))
    srv.listen(1)
    for _ in range(a.connections):
        conn, _ = srv.accept()
        caller = Caller(conn, a.telnet, pages, order, log)
        caller.start()
        while True:
            ready, _, _ = select.select([conn], [], [], 60)
            if not ready:
                break
            data = conn.recv(4096)
            if not data:
                break
            caller.receive(data)
        caller.note("close")
        conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
