#!/usr/bin/env python3
"""A small HTTPS server for the update tests.

Usage: https_server.py CERT KEY ROUTES

Prints "PORTS <https> <silent>" once listening: <https> answers by the routes in the JSON file ROUTES
(read again for every request; "echo" answers with the request's body), <silent> accepts connections and never says anything. Every request
is printed as "REQ <method> <path>". Exits when its standard input closes (the test has ended).
"""
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time


def load_routes(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def handle_any(self):
        print("REQ %s %s" % (self.command, self.path), flush=True)
        length = int(self.headers.get("Content-Length") or 0)
        request_body = self.rfile.read(length) if length else b""
        route = load_routes(self.server.routes).get(self.path.split("?")[0])
        if route is None:
            route = {"status": 404, "body": "not found"}
        if route.get("delay_ms"):
            time.sleep(route["delay_ms"] / 1000.0)
        if route.get("never_answer"):
            time.sleep(3600)
            return
        body = route.get("body", "").encode("utf-8")
        if route.get("echo"):
            body = request_body
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        self.send_response(route.get("status", 200))
        headers = route.get("headers", {})
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        stall_after = route.get("stall_after")
        limit = len(body) if stall_after is None else min(stall_after, len(body))
        chunk = route.get("chunk") or len(body) or 1
        delay = route.get("chunk_delay_ms", 0) / 1000.0
        sent = 0
        while sent < limit:
            piece = body[sent:min(sent + chunk, limit)]
            self.wfile.write(piece)
            self.wfile.flush()
            sent += len(piece)
            if delay and sent < len(body):
                time.sleep(delay)
        if limit < len(body):
            time.sleep(3600)

    do_GET = handle_any
    do_POST = handle_any


class TLSServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context, routes):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context
        self.routes = routes

    def get_request(self):
        conn, addr = self.socket.accept()
        # The handshake happens in the request's own thread, on first use.
        return self.context.wrap_socket(conn, server_side=True, do_handshake_on_connect=False), addr

    def handle_error(self, request, client_address):
        pass


def silent_server():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    held = []

    def run():
        while True:
            conn, _ = listener.accept()
            held.append(conn)

    threading.Thread(target=run, daemon=True).start()
    return listener.getsockname()[1]


def main():
    cert, key, routes = sys.argv[1:4]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = TLSServer(context, routes)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORTS %d %d" % (server.server_address[1], silent_server()), flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
