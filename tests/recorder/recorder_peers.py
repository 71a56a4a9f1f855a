#!/usr/bin/python3
"""Peers of the house recorder tests on 127.0.0.1, port chosen by the system
and written to --port-file.

ftp:  pyftpdlib with one user (--user, --password) whose root is --root, so
      the recorder's "/mnt/dos/ini/device.ini" lies under it; it prints
      nothing (pyftpdlib logs every command to stderr unless a logger is set).
http: answers every GET with 200 and appends its path to --log, one line per
      request.
"""
import argparse
import http.server
import logging
import os
import sys


def write_port(path, port):
    temp = path + ".tmp"
    with open(temp, "w") as f:
        f.write(str(port))
    os.rename(temp, path)


def run_ftp(args):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", 0), handler)
    write_port(args.port_file, server.socket.getsockname()[1])
    server.serve_forever()


def run_http(args):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open(args.log, "a") as f:
                f.write(self.path + "\n")
            body = b"OK"
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *unused):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    write_port(args.port_file, server.server_address[1])
    server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["ftp", "http"])
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--root")
    parser.add_argument("--user", default="root")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--log")
    args = parser.parse_args()
    run_ftp(args) if args.mode == "ftp" else run_http(args)


if __name__ == "__main__":
    sys.exit(main())
