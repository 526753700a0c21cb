#!/usr/bin/python3
# A small telnet service for tests: asks for BINARY and SGA and offers ECHO, sends a
# greeting with IAC doubled, records the options the client answered and the data it sent.
# Usage: telnet_peer.py PORT GREETING_FILE DATA_OUT OPTIONS_OUT COUNT
import socket, sys

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
port, greeting, data_out, opts_out, count = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", int(port)))
srv.listen(1)
conn, _ = srv.accept()
conn.sendall(bytes([IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 0, IAC, WILL, 0, IAC, DO, 24]))
payload = open(greeting, "rb").read()
conn.sendall(payload.replace(b"\xff", b"\xff\xff"))
data, opts, state, cmd = bytearray(), [], 0, 0
while len(data) < count:
    chunk = conn.recv(4096)
    if not chunk:
        break
    for b in chunk:
        if state == 0:
            if b == IAC: state = 1
            else: data.append(b)
        elif state == 1:
            if b == IAC: data.append(b); state = 0
            elif b in (DO, DONT, WILL, WONT): cmd = b; state = 2
            elif b == SB: state = 3
            else: state = 0
        elif state == 2:
            opts.append({DO: "DO", DONT: "DONT", WILL: "WILL", WONT: "WONT"}[cmd] + " " + str(b)); state = 0
        elif state == 3:
            if b == IAC: state = 4
        elif state == 4:
            state = 0 if b == SE else 3
open(data_out, "wb").write(bytes(data[:count]))
open(opts_out, "w").write("\n".join(opts) + "\n")
conn.close()
