#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# A slow-body attack on the hall, for tests/blackbox/hall_slow_bodies.sh:
# from each of ADDRESSES (loopback addresses), PER connections to
# 127.0.0.1:PORT, each sending an upload's head (a multipart form of
# Content-Length LENGTH) and then one byte of its body every GAP seconds;
# a connection the server closes or refuses is opened again. Stops by
# itself after SECONDS and prints one line: how many connections it opened,
# how many the server refused (503), closed or answered otherwise, and the
# most it held open at once.
#
#   slow_bodies.py PORT SECONDS GAP LENGTH ADDRESS...   (PER from $SLOW_PER, default 16)
import os
import selectors
import socket
import sys
import time

port, seconds, gap, length = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
addresses = sys.argv[5:]
per = int(os.environ.get("SLOW_PER", "16"))
head = (
    "POST /api/replays HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
    "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: %d\r\n\r\n" % (port, length)
).encode()

selector = selectors.DefaultSelector()
counts = {"opened": 0, "refused": 0, "closed": 0, "answered": 0}
most_open = 0
end = time.monotonic() + seconds


def open_one(address):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        sock.bind((address, 0))
        sock.connect(("127.0.0.1", port))
        sock.sendall(head)
    except OSError:
        sock.close()
        return
    sock.setblocking(False)
    counts["opened"] += 1
    selector.register(sock, selectors.EVENT_READ, {"address": address, "next": time.monotonic() + gap})


def drop(key, why):
    counts[why] += 1
    selector.unregister(key.fileobj)
    key.fileobj.close()


for address in addresses:
    for _ in range(per):
        open_one(address)

while time.monotonic() < end:
    most_open = max(most_open, len(selector.get_map()))
    for key, _ in selector.select(timeout=0.05):
        try:
            answer = key.fileobj.recv(4096)
        except OSError:
            answer = b""
        drop(key, "refused" if answer.startswith(b"HTTP/1.1 503") else "answered" if answer else "closed")
    now = time.monotonic()
    for key in list(selector.get_map().values()):
        if key.data["next"] <= now:
            key.data["next"] = now + gap
            try:
                key.fileobj.send(b"-")
            except OSError:
                drop(key, "closed")
    # Each address holds its connections again.
    held = {}
    for key in selector.get_map().values():
        held[key.data["address"]] = held.get(key.data["address"], 0) + 1
    for address in addresses:
        for _ in range(per - held.get(address, 0)):
            open_one(address)

print("opened %(opened)d, refused %(refused)d, closed %(closed)d, answered %(answered)d" % counts,
      "most open at once %d" % most_open)
