#!/usr/bin/env python3
"""Loopback HTTP server with one path per transport fault, for the resource loader's tests and bench.

    fault_server.py --port-file FILE --log FILE [--root DIR] [--stop-after SECONDS]

Listens on 127.0.0.1 at a free port and writes the port number to --port-file once it accepts
connections. Every request is appended to --log as one JSON line (method, path, headers). The server
stops by itself after --stop-after seconds (default 120), so a test that dies never leaves it behind.

Bodies are a fixed byte pattern of the length in the path (byte i is PATTERN[i % len(PATTERN)]):
  /plain/N        N bytes, Content-Length, Last-Modified, ETag; honours Range (206 + Content-Range,
                  416 beyond the end), If-Range and If-Modified-Since (304)
  /gzip/N         the pattern gzip-compressed, Content-Encoding: gzip
  /bomb/N         N zero bytes gzip-compressed (a small body that inflates to N)
  /norange/N      ignores Range: always 200 with the whole body
  /badrange/N     answers a Range with 206 but a Content-Range that starts at 0
  /chunked/N      chunked transfer encoding, no length
  /nolength/N     no length, the body ends when the connection closes
  /drop/N         announces N bytes, sends half, closes the connection
  /stall/N        announces N bytes, sends 1000, then sends nothing until the server stops
  /redirect/REST  302 to /REST
  /notfound       404
  /falsegzip/N    says Content-Encoding: gzip but sends the plain pattern
  /file/NAME      the file NAME from --root (404 when absent), with Range like /plain
"""
import argparse
import email.utils
import gzip
import hashlib
import json
import os
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PATTERN = bytes((i * 131 + 7) % 256 for i in range(65521))
LAST_MODIFIED = 1420099200  # 2015-01-01 08:00:00 UTC
_cache = {}
_cache_lock = threading.Lock()


def pattern_bytes(start, end):
    """Bytes start..end-1 of the endless pattern."""
    out = bytearray()
    pos = start
    while pos < end:
        off = pos % len(PATTERN)
        take = min(len(PATTERN) - off, end - pos)
        out += PATTERN[off:off + take]
        pos += take
    return bytes(out)


def cached(key, make):
    with _cache_lock:
        if key not in _cache:
            _cache[key] = make()
        return _cache[key]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FaultServer/1"

    def log_message(self, *args):
        pass

    def record(self):
        entry = {"method": self.command, "path": self.path,
                 "headers": {k: v for k, v in self.headers.items()}}
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")

    def do_HEAD(self):
        self.handle_request(head=True)

    def do_GET(self):
        self.handle_request(head=False)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.handle_request(head=False)

    def send_body(self, code, body, headers, head):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def ranged(self, body, head, extra):
        """Whole body, or the part a Range asks for (206), honouring If-Range and If-Modified-Since."""
        stamp = email.utils.formatdate(LAST_MODIFIED, usegmt=True)
        etag = '"%s"' % hashlib.sha1(body[:4096] + str(len(body)).encode()).hexdigest()[:16]
        headers = [("Last-Modified", stamp), ("ETag", etag), ("Accept-Ranges", "bytes")] + extra
        since = self.headers.get("If-Modified-Since")
        if since:
            parsed = email.utils.parsedate_to_datetime(since)
            if parsed is not None and parsed.timestamp() >= LAST_MODIFIED:
                self.send_response(304)
                for k, v in headers:
                    self.send_header(k, v)
                self.end_headers()
                return
        rng = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if rng and (not if_range or if_range in (etag, stamp)) and rng.startswith("bytes="):
            first = rng[len("bytes="):].split("-")[0]
            start = int(first) if first.isdigit() else 0
            if start >= len(body):
                self.send_body(416, b"", headers + [("Content-Range", "bytes */%d" % len(body))], head)
                return
            part = body[start:]
            self.send_body(206, part, headers + [
                ("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))], head)
            return
        self.send_body(200, body, headers, head)

    def handle_request(self, head):
        self.record()
        parts = self.path.split("?")[0].strip("/").split("/")
        kind = parts[0]
        arg = parts[1] if len(parts) > 1 else ""
        n = int(arg) if arg.isdigit() else 0
        if kind == "plain":
            self.ranged(cached(("plain", n), lambda: pattern_bytes(0, n)), head, [])
        elif kind == "gzip":
            body = cached(("gzip", n), lambda: gzip.compress(pattern_bytes(0, n), 6))
            self.send_body(200, body, [("Content-Encoding", "gzip")], head)
        elif kind == "bomb":
            body = cached(("bomb", n), lambda: gzip.compress(bytes(n), 9))
            self.send_body(200, body, [("Content-Encoding", "gzip")], head)
        elif kind == "norange":
            self.send_body(200, cached(("plain", n), lambda: pattern_bytes(0, n)), [], head)
        elif kind == "badrange":
            body = cached(("plain", n), lambda: pattern_bytes(0, n))
            if self.headers.get("Range"):
                self.send_body(206, body, [("Content-Range", "bytes 0-%d/%d" % (n - 1, n))], head)
            else:
                self.send_body(200, body, [], head)
        elif kind == "chunked":
            body = pattern_bytes(0, n)
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if not head:
                for i in range(0, len(body), 10000):
                    piece = body[i:i + 10000]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
        elif kind == "nolength":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            if not head:
                self.wfile.write(pattern_bytes(0, n))
            self.close_connection = True
        elif kind == "drop":
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            if not head:
                self.wfile.write(pattern_bytes(0, n // 2))
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        elif kind == "stall":
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            if not head:
                self.wfile.write(pattern_bytes(0, min(n, 1000)))
                self.wfile.flush()
                self.server.stopping.wait()
            self.close_connection = True
        elif kind == "redirect":
            target = "/" + "/".join(parts[1:])
            self.send_body(302, b"", [("Location", target)], head)
        elif kind == "falsegzip":
            self.send_body(200, pattern_bytes(0, n), [("Content-Encoding", "gzip")], head)
        elif kind == "file" and self.server.root:
            name = os.path.basename("/".join(parts[1:]))
            path = os.path.join(self.server.root, name)
            if name and os.path.isfile(path):
                with open(path, "rb") as f:
                    body = f.read()
                self.ranged(body, head, [])
            else:
                self.send_body(404, b"not found", [], head)
        else:
            self.send_body(404, b"not found", [], head)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--root", default="")
    parser.add_argument("--stop-after", type=float, default=120.0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.root = args.root
    server.stopping = threading.Event()
    open(args.log, "a").close()

    def stop():
        server.stopping.set()
        server.shutdown()

    timer = threading.Timer(args.stop_after, stop)
    timer.daemon = True
    timer.start()
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.stopping.set()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
