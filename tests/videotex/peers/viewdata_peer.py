#!/usr/bin/python3
# A small viewdata service for the terminal tests, on standard input and output (the exec:
# back end) or on a TCP port of 127.0.0.1 (--listen PORT, one call). It sends its first page
# when the call starts, the next page on every "_" (the Prestel "#" key), a page of its own
# when what it received ends with a trigger text, echoes printable keys when asked, and can
# hang up after a given page. It logs what it received and sent, one line each:
#   R <hex bytes>     a chunk received
#   S <label>         a page or answer sent (page1, page2, ..., or the trigger text)
# Usage: viewdata_peer.py --log FILE [--page FILE ...] [--trigger TEXT=FILE ...] [--echo]
#                         [--hangup-after N] [--listen PORT]
import os, socket, sys, time

args = sys.argv[1:]
log_path, pages, triggers, echo, hangup_after, listen = None, [], [], False, 0, None
i = 0
while i < len(args):
    a = args[i]
    if a == "--log": log_path = args[i + 1]; i += 2
    elif a == "--page": pages.append(open(args[i + 1], "rb").read()); i += 2
    elif a == "--trigger":
        text, _, path = args[i + 1].partition("=")
        triggers.append((text.encode("latin-1"), open(path, "rb").read())); i += 2
    elif a == "--echo": echo = True; i += 1
    elif a == "--hangup-after": hangup_after = int(args[i + 1]); i += 2
    elif a == "--listen": listen = int(args[i + 1]); i += 2
    else: sys.exit("unknown argument " + a)

log = open(log_path, "a", buffering=1)

if listen is not None:
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", listen))
    srv.listen(1)
    log.write("L listening\n")
    conn, _ = srv.accept()
    recv = lambda: conn.recv(4096)
    def send(b): conn.sendall(b)
else:
    recv = lambda: os.read(0, 4096)
    def send(b):
        while b:
            n = os.write(1, b)
            b = b[n:]

sent = 0
def send_page():
    global sent
    if sent >= len(pages): return
    send(pages[sent])
    sent += 1
    log.write("S page%d\n" % sent)
    if hangup_after and sent >= hangup_after:
        time.sleep(0.2)  # let the page leave before the line drops
        log.write("H hangup\n")
        os._exit(0)

send_page()
received = b""
while True:
    try:
        chunk = recv()
    except OSError:
        break
    if not chunk: break
    log.write("R " + chunk.hex() + "\n")
    received += chunk
    for b in chunk:
        if b == ord("_"):
            send_page()
        elif echo and 32 <= b < 127:
            send(bytes([b]))
    for text, answer in triggers:
        if received.endswith(text):
            send(answer)
            log.write("S " + text.decode("latin-1") + "\n")
