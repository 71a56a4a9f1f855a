#!/usr/bin/python3
"""Stand-in for the maker's serial-number service, for the logger window.

HTTPS on 127.0.0.1, port chosen by the system and written to --port-file.
Every POST is answered with --status: 200 gives "24017\r\nOK\r\n", any other
status "Сбой базы данных". Each request's form fields are appended to --log
as one JSON line.
"""
import argparse
import http.server
import json
import os
import ssl
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            fields = urllib.parse.parse_qsl(self.rfile.read(length).decode("utf-8"), keep_blank_values=True)
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": self.path, "fields": fields}, ensure_ascii=False) + "\n")
            body = b"24017\r\nOK\r\n" if args.status == 200 else "Сбой базы данных".encode("utf-8")
            self.send_response(args.status)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *unused):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
