#!/usr/bin/env python3
"""A scripted FTPS server for one client at a time, on 127.0.0.1.

ftps_peer.py <certificate> <key> <port file> <mode>
  pasv-elsewhere  signs anyone in and answers PASV with another address, so a
                  client that follows it would never reach the listing
  silent          accepts connections and never writes
  refuse-530      refuses every password with 530
  refuse-421      refuses every password with 421
  drop-upload     describes every file by MLST and drops the connection
                  during an upload
Every command line received is appended to <port file>.log.
"""
import os
import socket
import ssl
import sys
import threading

certificate, key, port_file, mode = sys.argv[1:5]
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(4)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
log = open(port_file + ".log", "a", buffering=1)
with open(port_file + ".new", "w") as out:
    out.write(str(listener.getsockname()[1]))
os.rename(port_file + ".new", port_file)


def serve(control):
    if mode == "silent":
        threading.Event().wait(120)
        return
    reader = control.makefile("rb")
    send = lambda text: control.sendall((text + "\r\n").encode())
    send("220 scripted")
    data_listener = None
    while True:
        line = reader.readline()
        if not line:
            return
        command = line.decode(errors="replace").rstrip("\r\n")
        log.write(command + "\n")
        verb = command.split(" ")[0].upper()
        if verb == "AUTH":
            send("234 go ahead")
            control = context.wrap_socket(control, server_side=True)
            reader = control.makefile("rb")
            send = lambda text, c=control: c.sendall((text + "\r\n").encode())
        elif verb in ("PBSZ", "PROT", "TYPE"):
            send("200 ok")
        elif verb == "USER":
            send("331 password")
        elif verb == "PASS":
            send({"refuse-530": "530 wrong password", "refuse-421": "421 too many users"}.get(mode, "230 in"))
        elif verb == "MLST":
            send("250-Listing\r\n Type=file;Size=3;UNIX.mode=0644;UNIX.uid=0;UNIX.gid=0; " + command[5:] + "\r\n250 End")
        elif verb == "STOR":
            send("150 send it")
            data, _ = data_listener.accept()
            data = context.wrap_socket(data, server_side=True)
            data.recv(1000)
            data.close()
            reader.close()
            control.close()
            return
        elif verb == "PWD":
            send('257 "/srv" is current')
        elif verb == "CWD":
            send("250 ok")
        elif verb == "PASV":
            data_listener = socket.socket()
            data_listener.bind(("127.0.0.1", 0))
            data_listener.listen(1)
            port = data_listener.getsockname()[1]
            send(f"227 Entering Passive Mode (127,1,2,3,{port >> 8},{port & 255})")
        elif verb in ("MLSD", "LIST"):
            if verb == "MLSD":
                send("500 no MLSD here")
                continue
            send("150 here it comes")
            data, _ = data_listener.accept()
            data = context.wrap_socket(data, server_side=True)
            data.sendall(b"-rw-r--r--    1 0        0               4 Jan 02  2024 reached.txt\r\n")
            data.unwrap()
            data.close()
            send("226 done")
        elif verb == "QUIT":
            send("221 bye")
            return
        else:
            send("502 not here")


def serve_quietly(control):
    try:
        serve(control)
    except (OSError, ssl.SSLError):
        pass  # a client that refused the certificate, or went away


while True:
    connection, _ = listener.accept()
    threading.Thread(target=serve_quietly, args=(connection,), daemon=True).start()
