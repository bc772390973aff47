#!/usr/bin/env python3
"""A loopback HTTPS server for the update tests.

usage: update_server.py ROOT CERT KEY

Serves the files under ROOT on 127.0.0.1 (a free port, printed as the first
line of standard output). A path segment can ask for a behaviour; it is
dropped before the file is looked up:
  stall-headers   accept the request and send nothing
  stall-body      send the headers and half of the body, then nothing
  no-length       no Content-Length, the end of the body closes the connection
  short           announce 10 bytes more than are sent, then close
  status-404, status-503   answer with that status
  zeros-N         the body is N zero bytes, whatever the file
  redirect        302 to the same address without this segment
  redirect-http   302 to the same address over plain http
Every request is appended to ROOT/requests.log (path and User-Agent).
"""
import http.server
import os
import ssl
import sys
import threading
import time

ROOT, CERT, KEY = sys.argv[1:4]
MARKS = ("stall-headers", "stall-body", "no-length", "short", "redirect", "redirect-http")
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(f"{self.path}\t{self.headers.get('User-Agent', '')}\n")
        parts = [p for p in self.path.split("?")[0].split("/") if p]
        marks = set()
        zeros = None
        status = None
        kept = []
        for part in parts:
            if part in MARKS:
                marks.add(part)
            elif part.startswith("zeros-") and part[6:].isdigit():
                zeros = int(part[6:])
            elif part.startswith("status-") and part[7:].isdigit():
                status = int(part[7:])
            else:
                kept.append(part)
        if "stall-headers" in marks:
            time.sleep(120)
            return
        if "redirect" in marks or "redirect-http" in marks:
            scheme = "http" if "redirect-http" in marks else "https"
            host = self.headers.get("Host", "127.0.0.1")
            rest = [p for p in parts if p not in ("redirect", "redirect-http")]
            self.send_response(302)
            self.send_header("Location", f"{scheme}://{host}/" + "/".join(rest))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if status is not None:
            body = f"status {status}\n".encode()
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if zeros is not None:
            self.send_response(200)
            self.send_header("Content-Length", str(zeros))
            self.end_headers()
            block = bytes(1 << 20)
            left = zeros
            try:
                while left > 0:
                    n = min(left, len(block))
                    self.wfile.write(block[:n])
                    left -= n
            except OSError:
                pass
            return
        path = os.path.join(ROOT, *kept)
        if not os.path.isfile(path):
            body = b"not found\n"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        if "no-length" in marks:
            self.send_header("Connection", "close")
            self.close_connection = True
        elif "short" in marks:
            self.send_header("Content-Length", str(len(body) + 10))
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            if "stall-body" in marks:
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                time.sleep(120)
                return
            self.wfile.write(body)
        except OSError:
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
