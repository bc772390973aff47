#!/usr/bin/python3
"""An SFTP server that misbehaves on purpose, run by sshd as its "sftp"
subsystem. It passes the requests to OpenSSH's sftp-server and the replies
back, except where its mode (the first argument) says otherwise:

  entries       every READDIR is answered with 15,000 names, ten times, then
                with the end of the folder
  bytes         every READDIR is answered with one name whose long form has
                4,000,000 bytes, twenty times, then with the end
  slow-listing  every READDIR is answered with one name 100 ms later, fifty
                times, then with the end
  drip          every DATA reply carries one byte and waits 20 ms, and WRITE
                requests are read 64 bytes every 10 ms
  stall         the first OPEN for writing is answered with a handle of 256
                bytes; after that no request is read and nothing is answered
"""
import os
import select
import struct
import subprocess
import sys
import threading
import time

FXP_OPEN, FXP_WRITE, FXP_READDIR = 3, 6, 12
FXP_STATUS, FXP_HANDLE, FXP_DATA, FXP_NAME = 101, 102, 103, 104
FX_EOF = 1
F_SETPIPE_SZ = 1031

mode = sys.argv[1]
server = subprocess.Popen(["/usr/lib/openssh/sftp-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
out_lock = threading.Lock()


def read_exact(fd, n, piece=None, pause=0.0):
    data = b""
    while len(data) < n:
        chunk = os.read(fd, min(n - len(data), piece or n - len(data)))
        if not chunk:
            return None
        data += chunk
        if pause:
            time.sleep(pause)
    return data


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def send(body):
    with out_lock:
        write_all(1, struct.pack(">I", len(body)) + body)


def u32(data, at):
    return struct.unpack(">I", data[at:at + 4])[0]


def string(data):
    return struct.pack(">I", len(data)) + data


def names(request_id, entries):
    body = bytes([FXP_NAME]) + request_id + struct.pack(">I", len(entries))
    for name, long_form in entries:
        body += string(name) + string(long_form) + struct.pack(">II", 0x4, 0o100644)
    return body


def end_of_folder(request_id):
    return bytes([FXP_STATUS]) + request_id + struct.pack(">I", FX_EOF) + string(b"End of file") + string(b"")


def from_server():
    fd = server.stdout.fileno()
    while True:
        header = read_exact(fd, 4)
        body = header and read_exact(fd, u32(header, 0))
        if body is None:
            os._exit(0)
        if mode == "drip" and body[0] == FXP_DATA:
            body = bytes([FXP_DATA]) + body[1:5] + string(body[9:10])
            time.sleep(0.02)
        send(body)


def stall():
    # Reads nothing more; ends when sshd closes the input.
    watch = select.poll()
    watch.register(0, select.POLLHUP)
    for _ in range(600):
        if watch.poll(1000):
            break
    os._exit(0)


def answer_listing(request_id, count):
    if mode == "entries" and count <= 10:
        send(names(request_id, [(b"f%06d" % (count * 15000 + i), b"-") for i in range(15000)]))
    elif mode == "bytes" and count <= 20:
        send(names(request_id, [(b"big-%02d" % count, b"x" * 4_000_000)]))
    elif mode == "slow-listing" and count <= 50:
        time.sleep(0.1)
        send(names(request_id, [(b"slow-%02d" % count, b"-")]))
    else:
        send(end_of_folder(request_id))


def from_client():
    if mode == "stall":
        # The smallest pipe, so that sshd can hand over almost nothing once reading stops.
        import fcntl
        fcntl.fcntl(0, F_SETPIPE_SZ, 4096)
    listings = 0
    while True:
        header = read_exact(0, 5)
        if header is None:
            break
        length = u32(header, 0)
        slow = mode == "drip" and header[4] == FXP_WRITE
        rest = read_exact(0, length - 1, 64 if slow else None, 0.01 if slow else 0.0)
        if rest is None:
            break
        body = header[4:] + rest
        if body[0] == FXP_READDIR and mode in ("entries", "bytes", "slow-listing"):
            listings += 1
            answer_listing(body[1:5], listings)
            continue
        if body[0] == FXP_OPEN and mode == "stall":
            path_length = u32(body, 5)
            if u32(body, 9 + path_length) & 0x2:
                send(bytes([FXP_HANDLE]) + body[1:5] + string(b"h" * 256))
                stall()
        write_all(server.stdin.fileno(), struct.pack(">I", len(body)) + body)
    server.stdin.close()
    server.wait()
    os._exit(0)


threading.Thread(target=from_server, daemon=True).start()
from_client()
