#!/usr/bin/python3
# An FTP server like vsftpd for the lighting FTP tests: pyftpdlib without
# the MLSD and MLST commands, so that a detailed listing comes as plain
# LIST lines. Arguments: --root, --port-file (the chosen port is written
# there once the server listens).
import argparse
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class PlainHandler(FTPHandler):
    proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLSD", "MLST")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    authorizer = DummyAuthorizer()
    authorizer.add_user("root", "secret", args.root, perm="elradfmwMT")
    PlainHandler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), PlainHandler)
    temp = args.port_file + ".tmp"
    with open(temp, "w") as f:
        f.write(str(server.socket.getsockname()[1]))
    os.rename(temp, args.port_file)
    server.serve_forever()


main()
