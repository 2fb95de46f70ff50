#!/usr/bin/env python3
"""An HTTPS server that misbehaves on request, for the update tests.

Usage: hostile_server.py CERT KEY

Prints "PORT <port>" once listening. Every GET is answered 200 with a body shaped by the query:
  size=N       body of N bytes (default: endless)
  file=PATH    body is that file's content
  declare=N    Content-Length: N ("auto" = the body's true size); none by default
  chunked=1    chunked transfer coding
  piece=N      bytes per write (default 16384)
  delay_ms=N   pause after each write
When an answer ends, for whatever reason, it prints "SENT <path> <bytes of body written>".
Exits when its standard input closes.
"""
import os
import socket
import ssl
import sys
import threading
import time
from urllib.parse import parse_qs, urlparse


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(4096)
        if not piece:
            return None
        data += piece
    return data.split(b"\r\n", 1)[0].decode("latin-1").split(" ")[1]


def answer(conn):
    sent = 0
    target = ""
    try:
        conn.do_handshake()
        target = read_request(conn)
        if target is None:
            return
        query = parse_qs(urlparse(target).query)
        option = lambda name, default=None: query.get(name, [default])[0]
        body = None
        if option("file"):
            with open(option("file"), "rb") as f:
                body = f.read()
        elif option("size"):
            body = b"x" * int(option("size"))
        chunked = option("chunked") == "1"
        piece = int(option("piece", "16384"))
        delay = int(option("delay_ms", "0")) / 1000.0
        headers = ["HTTP/1.1 200 OK", "Content-Type: application/octet-stream", "Connection: close"]
        declare = option("declare")
        if declare == "auto" and body is not None:
            declare = str(len(body))
        if declare:
            headers.append("Content-Length: " + declare)
        if chunked:
            headers.append("Transfer-Encoding: chunked")
        conn.sendall(("\r\n".join(headers) + "\r\n\r\n").encode("latin-1"))
        filler = b"x" * piece
        while body is None or sent < len(body):
            data = filler if body is None else body[sent:sent + piece]
            conn.sendall(b"%x\r\n%s\r\n" % (len(data), data) if chunked else data)
            sent += len(data)
            if delay:
                time.sleep(delay)
        if chunked:
            conn.sendall(b"0\r\n\r\n")
    except (OSError, ssl.SSLError):
        pass
    finally:
        print("SENT %s %d" % (urlparse(target or "/").path, sent), flush=True)
        try:
            conn.close()
        except OSError:
            pass


def main():
    cert, key = sys.argv[1:3]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def serve():
        while True:
            conn, _ = listener.accept()
            wrapped = context.wrap_socket(conn, server_side=True, do_handshake_on_connect=False)
            threading.Thread(target=answer, args=(wrapped,), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
