#!/usr/bin/env python3
"""A small HTTP server that publishes licence archives as the licence
database's download site does, for the tests of callbookd-update.

    archive_server.py ROOT PORT_FILE LOG_FILE FAULT_FILE

Serves the files under ROOT on 127.0.0.1 (a port of the system's choice,
written to PORT_FILE once the server listens). Each file's Last-Modified is
its modification time, its ETag its time and size; a request with a matching
If-None-Match, or else with an If-Modified-Since no earlier than the file's
time, is answered 304 Not Modified without a body. Each request is appended
to LOG_FILE as one line: "GET PATH STATUS".

FAULT_FILE, read again at every request (it may be missing), holds lines
"PATH FAULT [COUNT]": the next COUNT requests for PATH (every one when no
count is given) meet the fault instead of their answer:
  503       the answer 503 Service Unavailable
  404       the answer 404 Not Found, as for a file the site does not have
  cut       the headers of the whole file, then half of its bytes, then the
            connection is closed
  stall     nothing at all: the connection stays open and silent until the
            client gives up
  third     the headers of the whole file and a third of its bytes, then
            silence until the client gives up
  trickle   the headers of the whole file, then one byte every half second
  endless   a body without a length, 8 KiB every 10 ms for as long as the
            client reads: never done
  huge      a length of 1 TiB announced, then zeros for as long as the
            client reads
  unbounded a body without a length, zeros as fast as the client reads
Every fault that keeps the connection open ends once the client has gone.
"""

import email.utils
import http.server
import os
import sys
import threading
import time

ROOT, PORT_FILE, LOG_FILE, FAULT_FILE = sys.argv[1:5]
_lock = threading.Lock()
_served_faults = {}  # (path, fault) -> how many requests met it so far


def fault_for(path):
    """The fault the request for `path` is to meet, or None."""
    try:
        with open(FAULT_FILE) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return None
    for line in lines:
        words = line.split()
        if len(words) < 2 or words[0] != path:
            continue
        fault = words[1]
        with _lock:
            met = _served_faults.get((path, fault), 0)
            if len(words) > 2 and met >= int(words[2]):
                continue
            _served_faults[(path, fault)] = met + 1
        return fault
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def log(self, status):
        # Written before the answer is complete, so a client that has its
        # answer finds its request in the log: a test reads the log as soon
        # as the client ends.
        with _lock, open(LOG_FILE, "a") as f:
            f.write("%s %s %d\n" % (self.command, self.path, status))

    def plain(self, status, text):
        body = text.encode()
        self.log(status)
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def not_modified(self, mtime, etag):
        ims = self.headers.get("If-Modified-Since")
        inm = self.headers.get("If-None-Match")
        if inm is not None:  # it takes precedence over the date
            return inm.strip() == "*" or etag in [t.strip() for t in inm.split(",")]
        if ims is None:
            return False
        try:
            since = email.utils.parsedate_to_datetime(ims).timestamp()
        except (TypeError, ValueError):
            return False
        return int(mtime) <= since

    def until_gone(self, chunk, pause):
        """Sends `chunk` every `pause` seconds until the client has gone."""
        try:
            while True:
                self.wfile.write(chunk)
                self.wfile.flush()
                time.sleep(pause)
        except OSError:
            pass
        self.close_connection = True

    def silent_until_gone(self):
        """Sends nothing until the client closes the connection."""
        try:
            self.connection.settimeout(600)
            while self.connection.recv(1024):
                pass
        except OSError:
            pass
        self.close_connection = True

    def endless(self, length, chunk, pause):
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.log(200)
        self.until_gone(chunk, pause)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        fault = fault_for(path)
        if fault == "stall":
            self.log(0)
            self.silent_until_gone()
            return
        if fault == "503":
            self.plain(503, "busy\n")
            return
        if fault == "404":
            self.plain(404, "not found\n")
            return
        if fault == "endless":
            self.endless(None, b"\0" * 8192, 0.01)
            return
        if fault == "huge":
            self.endless(1 << 40, b"\0" * 65536, 0)
            return
        if fault == "unbounded":
            self.endless(None, b"\0" * 65536, 0)
            return
        parts = [p for p in path.split("/") if p]
        if not parts or any(p in (".", "..") for p in parts):
            self.plain(404, "not found\n")
            return
        file = os.path.join(ROOT, *parts)
        if not os.path.isfile(file):
            self.plain(404, "not found\n")
            return
        st = os.stat(file)
        etag = '"%x-%x"' % (int(st.st_mtime), st.st_size)
        if self.not_modified(st.st_mtime, etag):
            self.log(304)
            self.send_response(304)
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", email.utils.formatdate(st.st_mtime, usegmt=True))
            self.end_headers()
            return
        with open(file, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", email.utils.formatdate(st.st_mtime, usegmt=True))
        self.end_headers()
        if fault == "cut":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.log(200)
            self.close_connection = True
            return
        if fault == "third":
            self.wfile.write(body[: len(body) // 3])
            self.wfile.flush()
            self.log(200)
            self.silent_until_gone()
            return
        if fault == "trickle":
            self.log(200)
            for i in range(len(body)):
                try:
                    self.wfile.write(body[i : i + 1])
                    self.wfile.flush()
                except OSError:
                    break
                time.sleep(0.5)
            self.close_connection = True
            return
        self.log(200)
        self.wfile.write(body)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(PORT_FILE + ".part", "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.rename(PORT_FILE + ".part", PORT_FILE)
    server.serve_forever()


if __name__ == "__main__":
    main()
