#!/usr/bin/python3
"""Stand-in for the production web service that hands out serial numbers.

HTTPS on 127.0.0.1, port chosen by the system and written to --port-file.
POST /production/numbers.php with basic authentication --user/--password:
  devtype=EMPTY  -> 200, empty body
  devtype=BROKEN -> 500, "Сбой базы данных"
  otherwise      -> 200, "12345\r\nOK\r\n"
A wrong or missing login gets 401 "Неверное имя пользователя или пароль".
Every request's form fields are appended to --log as one JSON line.
"""
import argparse
import base64
import http.server
import json
import os
import ssl
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    expected = "Basic " + base64.b64encode(
        (args.user + ":" + args.password).encode("utf-8")).decode("ascii")

    class Handler(http.server.BaseHTTPRequestHandler):
        def reply(self, status, body):
            self.send_response(status)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length).decode("utf-8")
            fields = urllib.parse.parse_qsl(body, keep_blank_values=True)
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": self.path, "fields": fields},
                                     ensure_ascii=False) + "\n")
            if self.headers.get("Authorization", "") != expected:
                self.reply(401, "Неверное имя пользователя или пароль".encode("utf-8"))
                return
            if self.path != "/production/numbers.php":
                self.reply(404, b"no such page")
                return
            devtype = dict(fields).get("devtype", "")
            if devtype == "EMPTY":
                self.reply(200, b"")
            elif devtype == "BROKEN":
                self.reply(500, "Сбой базы данных".encode("utf-8"))
            else:
                self.reply(200, b"12345\r\nOK\r\n")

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
