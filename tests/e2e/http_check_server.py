#!/usr/bin/env python3
"""The plain-HTTP side of a simulated site's network, where the connectivity
check goes:

  open     answers /generate_204 with "204 No Content", as a network that lets
           everything through does; anything else gets 404
  portal   a login page: every plain-HTTP request is redirected to
           http://portal.example/login, and with --tls-cert it also serves the
           page over HTTPS on 443 with that certificate (one not valid for the
           names asked)

    http_check_server.py MODE ADDRESS LOG [--tls-cert PEM --tls-key KEY]

Each request's path goes to LOG as one line. Prints "ready" once listening;
runs until SIGTERM.
"""
import argparse
import http.server
import signal
import ssl
import sys
import threading

PORTAL_URL = "http://portal.example/login"


def handler_for(mode, log_path):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            with open(log_path, "a") as log:
                log.write(self.path + "\n")
            if mode == "open" and self.path == "/generate_204":
                self._answer(204)
            elif mode == "portal" and not self.server.tls:
                self._answer(302, {"Location": PORTAL_URL})
            elif mode == "portal":
                self._answer(200, body=b"<html><body>Sign in</body></html>")
            else:
                self._answer(404)

        def _answer(self, status, headers=None, body=b""):
            self.send_response(status)
            for name, value in (headers or {}).items():
                self.send_header(name, value)
            if status != 204:
                self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    return Handler


def serve(server):
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["open", "portal"])
    parser.add_argument("address")
    parser.add_argument("log")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    options = parser.parse_args()
    handler = handler_for(options.mode, options.log)
    plain = http.server.ThreadingHTTPServer((options.address, 80), handler)
    plain.tls = False
    serve(plain)
    if options.tls_cert:
        secure = http.server.ThreadingHTTPServer((options.address, 443), handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.tls_cert, options.tls_key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        secure.tls = True
        serve(secure)
    stopped = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopped.set())
    print("ready", flush=True)
    stopped.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
