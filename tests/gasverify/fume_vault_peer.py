#!/usr/bin/python3
"""A fume vault archive server on 127.0.0.1 (port chosen by the system and
written to --port-file) that greets every client with {"server":"gas",
"salt":--salt}, reads its data line and answers --status (a refused login:
{"st":0}), then takes the client's closing object. Each data line it got is
appended to --log.
"""
import argparse
import os
import socketserver


def write_port(path, port):
    temp = path + ".tmp"
    with open(temp, "w") as f:
        f.write(str(port))
    os.rename(temp, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--salt", default="abc")
    parser.add_argument("--status", default='{"st":0}')
    args = parser.parse_args()

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            self.request.settimeout(30)
            greeting = '{"server":"gas","salt":"%s"}' % args.salt
            self.request.sendall(greeting.encode())
            line = b""
            while not line.endswith(b"\n"):
                part = self.request.recv(65536)
                if not part:
                    return
                line += part
            with open(args.log, "ab") as log:
                log.write(line)
            self.request.sendall(args.status.encode())
            try:
                self.request.recv(64)
            except OSError:
                pass

    socketserver.TCPServer.allow_reuse_address = True
    with socketserver.TCPServer(("127.0.0.1", 0), Handler) as server:
        write_port(args.port_file, server.server_address[1])
        server.serve_forever()


if __name__ == "__main__":
    main()
