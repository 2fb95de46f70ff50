"""A TLS server for one connection that reports what it received and how the client ended.

Usage: tls_sink.py CERTFILE KEYFILE
It reads in small pieces with short pauses, as a busy server does, so the client's buffers fill up.
Prints "PORT <n>" once it listens, then, when the client has gone,
"RESULT <bytes> <sha256 hex> <end>" where end is "close_notify" for a TLS close, "eof" for a
connection closed without one, or "error" with the reason.
"""
import hashlib
import socket
import ssl
import sys
import time


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print("PORT", server.getsockname()[1], flush=True)
    connection, _ = server.accept()
    digest = hashlib.sha256()
    count = 0
    end = "eof"
    try:
        tls = context.wrap_socket(connection, server_side=True, suppress_ragged_eofs=False)
        while True:
            data = tls.recv(1 << 14)
            time.sleep(0.0002)
            if not data:
                end = "close_notify"
                break
            digest.update(data)
            count += len(data)
    except ssl.SSLEOFError:
        end = "eof"
    except OSError as error:
        end = "error " + str(error).replace(" ", "_")
    print("RESULT", count, digest.hexdigest(), end, flush=True)


if __name__ == "__main__":
    main()
