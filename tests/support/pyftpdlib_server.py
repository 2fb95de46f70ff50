"""A pyftpdlib server for one test: plain FTP and explicit TLS on 127.0.0.1.

Usage: pyftpdlib_server.py ROOT USER PASSWORD CERTFILE KEYFILE [READ_LIMIT]
READ_LIMIT, when given and not 0, is how many bytes a second the server reads of each upload.
Prints "PORT <n>" once it listens, then serves until it is terminated.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, password, certfile, keyfile = sys.argv[1:6]
    read_limit = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")

    class Handler(TLS_FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.certfile = certfile
    Handler.keyfile = keyfile
    Handler.tls_control_required = False
    Handler.tls_data_required = False
    Handler.timeout = 60
    if read_limit:
        # Plain and TLS data connections alike.
        class SlowData(TLS_DTPHandler, ThrottledDTPHandler):
            pass

        SlowData.read_limit = read_limit
        Handler.dtp_handler = SlowData

    logging.basicConfig(level=logging.INFO, stream=sys.stderr, format="%(asctime)s %(message)s")
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT", server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
