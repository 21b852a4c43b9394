#!/usr/bin/python3
"""A stand-in for the mail provider's read-only API on 127.0.0.1, for the intern's mail script.

Usage: mail-api-stand-in.py <access token> <folder of thread-<id>.json files>

It knows one access token; any other gets 401. The mailbox holds twelve messages ("m0" … "m11", newest
first); the first four are in the threads "nine", "long", "kinds" and "eight", the others in "t<n>". Every
search answers all twelve whatever maxResults asks, so that the caller's own limit shows, except the query
"nothing", which finds none, and "bad-ids", which finds messages whose identifiers are paths. Threads are
served from the folder's thread-<id>.json files, except three made to hurt the caller: "endless" sends a body
without end, "slow" a byte a second, and "html-trap" a message whose 400 KB HTML body has no tag that ends.
Prints its port on the first line, then serves until stdin closes. GET /requests answers the paths asked,
GET /sent the bytes sent of the endless and slow bodies."""

import base64
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlparse

TOKEN = sys.argv[1]
FOLDER = sys.argv[2]
BASE = "/gmail/v1/users/me/"
requests = []
sent = {"endless": 0, "slow": 0}
THREADS = ["nine", "long", "kinds", "eight"] + ["t%d" % n for n in range(4, 12)]


def metadata(n):
    return {
        "id": "m%d" % n,
        "threadId": THREADS[n],
        "labelIds": ["INBOX", "UNREAD"] if n % 2 == 0 else ["INBOX"],
        "snippet": "Snippet %d" % n,
        "payload": {"headers": [
            {"name": "From", "value": "Sender %d <s%d@example.com>" % (n, n)},
            {"name": "To", "value": "me@example.com"},
            {"name": "Subject", "value": "Subject %d" % n},
            {"name": "Date", "value": "Mon, 14 Dec 2026 10:%02d:00 +0530" % n},
        ]},
    }


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def endless(self):
        # Close-delimited, 64 KiB at a time until the reader goes away (or 4 GiB, so that it ends).
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.end_headers()
        chunk = b"[" + b"0," * 32767 + b"0"
        try:
            while sent["endless"] < 4 << 30:
                self.wfile.write(chunk)
                sent["endless"] += len(chunk)
        except OSError:
            pass
        self.close_connection = True

    def slow(self):
        # Promises a long body, then sends a byte a second until the reader goes away (or ten minutes pass).
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", "1000000")
        self.end_headers()
        try:
            for _ in range(600):
                self.wfile.write(b" ")
                self.wfile.flush()
                sent["slow"] += 1
                time.sleep(1)
        except OSError:
            pass
        self.close_connection = True

    def html_trap(self):
        html = "<p>Hello there</p>" + "<" * 400000
        data = base64.urlsafe_b64encode(html.encode()).decode().rstrip("=")
        message = metadata(0)
        message["threadId"] = "html-trap"
        message["payload"]["mimeType"] = "text/html"
        message["payload"]["body"] = {"data": data, "size": len(html)}
        return self.reply(200, {"id": "html-trap", "messages": [message]})

    def do_GET(self):
        if self.path == "/requests":
            return self.reply(200, requests)
        if self.path == "/sent":
            return self.reply(200, sent)
        requests.append(self.path)
        if self.headers.get("Authorization", "") != "Bearer " + TOKEN:
            return self.reply(401, {"error": {"code": 401, "status": "UNAUTHENTICATED"}})
        url = urlparse(self.path)
        if not url.path.startswith(BASE):
            return self.reply(404, {})
        rest = url.path[len(BASE):]
        if rest == "messages":
            query = parse_qs(url.query).get("q", [""])[0]
            if query == "nothing":
                return self.reply(200, {"resultSizeEstimate": 0})
            if query == "bad-ids":
                return self.reply(200, {"messages": [{"id": "m0", "threadId": "nine"},
                                                     {"id": "../../threads/nine", "threadId": "nine"}],
                                        "resultSizeEstimate": 2})
            return self.reply(200, {"messages": [{"id": "m%d" % n, "threadId": THREADS[n]} for n in range(12)],
                                    "resultSizeEstimate": 12})
        if rest.startswith("messages/m"):
            n = rest[len("messages/m"):]
            if n.isdigit() and int(n) < 12:
                return self.reply(200, metadata(int(n)))
            return self.reply(404, {})
        if rest.startswith("threads/"):
            name = unquote(rest[len("threads/"):])
            if name == "endless":
                return self.endless()
            if name == "slow":
                return self.slow()
            if name == "html-trap":
                return self.html_trap()
            file = os.path.join(FOLDER, "thread-%s.json" % name)
            if "/" not in name and os.path.isfile(file):
                with open(file, "rb") as data:
                    return self.reply(200, json.load(data))
            return self.reply(404, {"error": {"code": 404}})
        self.reply(404, {})


httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(httpd.server_port, flush=True)
threading.Thread(target=httpd.serve_forever, daemon=True).start()
sys.stdin.read()
httpd.shutdown()
